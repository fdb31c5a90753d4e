// Fixture of the tests of named sets, partitions and lists: the output
// captured line by line, data blocks read from text, and statements run on a
// text made the active input.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/src/common/data/data_test_environment.h"
#include "src/common/app/factory_settings.h"
#include "src/common/app/general_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/data/data_block.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_settings.h"
#include "src/common/data/nexus_objects.h"
#include "zek/base/int_set.h"
#include "tests/zek/io/text_input.h"
#include "zek/base/memory.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace sets_test {

// The names of a list of objects, blank-separated, in list order.
inline std::string names(const NexObj* head) {
    std::string out;
    for (; head != nullptr; head = head->next)
        out += (out.empty() ? "" : " ") + std::string(head->name);
    return out;
}

// The members of a set as 1-based numbers, blank-separated.
inline std::string members(const RBSet* set) {
    std::string out;
    SetIter it;
    for (int32_t i = setIterFirst(set, &it); i >= 0; i = setIterNext(&it))
        out += (out.empty() ? "" : " ") + std::to_string(i + 1);
    return out;
}

inline std::vector<std::string>& capturedLines() {
    static std::vector<std::string> lines;
    return lines;
}
inline void captureLine(const char* line) {
    capturedLines().emplace_back(line);
}

class SetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        capturedLines().clear();
        ASSERT_TRUE(env_.start(captureLine));
    }
    void TearDown() override {
        input_.close();
        env_.stop();
    }

    // Reads one data block whose text follows its BEGIN line (through END;).
    int readBlock(int kind, const std::string& body) {
        if (!input_.open(body)) return -99;
        setParsingNexusBlock(1);
        const int result = readData(kind, nullptr, nullptr);
        setParsingNexusBlock(0);
        input_.close();
        return result;
    }

    // Makes text the active input for a reader called next.
    void setInput(const std::string& text) { ASSERT_TRUE(input_.open(text)); }

    // Runs a command handler on the text of its statement (after the command name).
    int run(int (*handler)(), const std::string& text) {
        if (!input_.open(text)) return -99;
        const int result = handler();
        input_.close();
        return result;
    }

    static std::string output() {
        std::string s;
        for (const auto& l : capturedLines())
            s += l;
        return s;
    }
    static void clearOutput() { capturedLines().clear(); }
    // The output with every run of white space (line breaks and the indent
    // of continued lines included) made one blank, for texts that wrap.
    static std::string flatOutput() {
        std::string out;
        for (char c : output()) {
            const bool space = c == ' ' || c == '\n' || c == '\t';
            if (space && !out.empty() && out.back() == ' ') continue;
            out += space ? ' ' : c;
        }
        return out;
    }
    // The error numbers reported, in order.
    static std::vector<int> errors() {
        std::vector<int> out;
        for (const auto& l : capturedLines()) {
            int n = 0;
            if (std::sscanf(l.c_str(), "Error(#%d)", &n) == 1) out.push_back(n);
        }
        return out;
    }
    static int lastError() { return errors().empty() ? 0 : errors().back(); }

    TextInput input_;
    DataTestEnvironment env_;
};

// A DATA block of standard characters: ntax rows named t1, t2, ... of the
// given cells.
inline std::string dataBlock(const std::vector<std::string>& rows, const std::string& extra = "") {
    std::string body = "dimensions ntax=" + std::to_string(rows.size()) +
                       " nchar=" + std::to_string(rows.empty() ? 0 : rows[0].size()) + ";\n" + extra +
                       "matrix\n";
    for (size_t i = 0; i < rows.size(); ++i)
        body += " t" + std::to_string(i + 1) + " " + rows[i] + "\n";
    return body + ";\nend;\n";
}

} // namespace sets_test
