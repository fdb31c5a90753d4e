// Every option whose value names a file, found from the declaration tables of
// all commands (not from a list kept by hand), run by the program itself:
// each takes an absolute path, a path relative to the working folder, and a
// quoted path with blanks alike; and each output file is left byte for byte
// under replace=no (with the options of a search after a slash as well, where
// the command takes them), with the refusal printed.
//
// The tables give the options; how to run each command is the one thing kept
// here by hand (kRecipes), and an option of the tables that no recipe runs
// fails the test, so that a new file option is run as soon as it is declared.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "src/common/app/command_table.h"
#include "src/common/app/factory_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/data/option_list_ids.h"
#include "test_paths.h"
#include "tests/zek/cmd/cmd_options_fixture.h"

namespace {

namespace fs = std::filesystem;

// What a file option's value names.
enum class Kind {
    Writes, // a file the command writes
    Reads,  // a file the command reads
    Runs,   // a program the command starts
};

// How the program runs one command's file option.  In the texts, "{}" stands
// for the option with its value as typed (keyword=value) and "{replace}" for
// the replace option of a case ("" in the path cases).
struct Recipe {
    const char* command; // as in the command table
    const char* keyword; // as declared
    Kind kind;
    const char* setup;   // commands before (after the data set is read)
    const char* run;     // the command itself; a text starting with "begin" is a
                         // block, written to a file that is executed
    const char* slashed; // Writes: the command with search options after a slash, or null
    const char* input;   // Reads: the file's contents
};

// The data every case starts from: six taxa in three pairs (enough signal for
// quartets), a character and a taxon partition, and three trees with
// branch lengths.
constexpr const char* kData = R"(#NEXUS
begin data;
dimensions ntax=6 nchar=60;
format datatype=dna missing=? gap=-;
matrix
ta CCGTAATGCCTTAACCCAACAGTGTTATGCGACCTCGTGCTGTCGAGAGGCGGAATTAGA
tb CCGTAATGCCTTAACCTAACAGTGTTTTGCGAACTCTTATTGTCGAGAGGCGGAATTAGA
tc CCGTAATGCGTTTCCCTAACAGAGTTGTTCGAACTTGTGTTTTCGAGCGCCGGAATTACA
td CCGTAAGGCGTTTCCCTAACAGAGTTGTTCGAACTTGTGTTTTCGAGCGCCCGAATTTGA
te CCGTACTGGCTTTCCCTGACAGAATAATTCGTACTCGAGTCTTCGCGCGACTGAATTTGA
tf CAGTCATGCCTTTCCCTGACGGAATAAATAGAACTCGAGTCTTCGAGCGACGGAATTTGA
;
end;
begin sets;
charpartition halves = h1:1-30, h2:31-60;
taxpartition species = s1:ta tb, s2:tc td, s3:te, s4:tf;
end;
begin trees;
tree one = [&U] (ta:0.1,tb:0.1,((tc:0.1,td:0.1):0.1,(te:0.1,tf:0.1):0.1):0.1);
tree two = [&U] (ta:0.1,tc:0.1,((tb:0.1,td:0.1):0.1,(te:0.1,tf:0.1):0.1):0.1);
tree three = [&U] (ta:0.1,tb:0.1,((tc:0.1,te:0.1):0.1,(td:0.1,tf:0.1):0.1):0.1);
end;
)";

constexpr const char* kTreeFile = "#NEXUS\nbegin trees;\ntree x = [&U] (ta,tb,((tc,td),(te,tf)));\nend;\n";
constexpr const char* kFasta = ">ta\nACGTACGT\n>tb\nACGTACGA\n>tc\nACGAACTT\n>td\nACGAACTA\n";
constexpr const char* kQmcQuartets = "1,2|3,4\n1,2|3,5\n1,2|3,6\n1,2|4,5\n3,4|5,6\n";

const Recipe kRecipes[] = {
    {"Log", "file", Kind::Writes, "", "log {} {replace}; log stop;", nullptr, nullptr},
    {"SaveAssum", "file", Kind::Writes, "", "saveassum {} {replace};", nullptr, nullptr},
    {"NJ", "treefile", Kind::Writes, "", "nj {} {replace};", nullptr, nullptr},
    {"UPGMA", "treefile", Kind::Writes, "", "upgma {} {replace};", nullptr, nullptr},
    {"SaveDist", "file", Kind::Writes, "", "savedist {} {replace};", nullptr, nullptr},
    {"ToNEXUS", "fromFile", Kind::Reads, "", "tonexus format=fasta {} toFile=converted.nex replace;", nullptr,
     kFasta},
    {"ToNEXUS", "toFile", Kind::Writes, "", "tonexus format=fasta fromFile=in.fas {} {replace};", nullptr,
     nullptr},
    {"Export", "file", Kind::Writes, "", "export format=fasta {} {replace};", nullptr, nullptr},
    {"RAxMLSearch", "executable", Kind::Runs, "", "raxmlsearch {};", nullptr, nullptr},
    {"GarliSearch", "executable", Kind::Runs, "", "garlisearch {};", nullptr, nullptr},
    {"FastTreeSearch", "executable", Kind::Runs, "", "fasttreesearch {};", nullptr, nullptr},
    {"Astral", "executable", Kind::Runs, "", "astral {};", nullptr, nullptr},
    {"QSearch", "qmcExec", Kind::Runs, "svdquartets nthreads=1 showScores=no;", "qsearch method=qmc {};",
     nullptr, nullptr},
    {"ReadQMC", "file", Kind::Reads, "", "begin quartets; readqmc {}; end;", nullptr, kQmcQuartets},
    {"SurfCheck", "file", Kind::Writes, "set criterion=likelihood; lset nst=1 basefreq=equal rates=equal;",
     "surfcheck nreps=2 seed=5 {} {replace};", nullptr, nullptr},
    {"Puzzle", "treeFile", Kind::Writes, "set criterion=distance;",
     "puzzle / nPuzzles=20 seed=1 showTree=no {} {replace};", nullptr, nullptr},
    {"SVDQuartets", "qfile", Kind::Writes, "", "svdquartets nthreads=1 showScores=no {} {replace};", nullptr,
     nullptr},
    {"SVDQuartets", "mrpFile", Kind::Writes, "", "svdquartets nthreads=1 showScores=no {} {replace};",
     nullptr, nullptr},
    {"SVDQuartets", "treeFile", Kind::Writes, "",
     "svdquartets nthreads=1 showScores=no bootstrap=yes nreps=2 seed=3 {} {replace};", nullptr, nullptr},
    {"SVDQuartets", "frobDFile", Kind::Writes, "",
     "svdquartets nthreads=1 showScores=no taxpartition=species {} {replace};", nullptr, nullptr},
    {"DConSeq", "outFile", Kind::Writes, "", "dconseq {} {replace};", nullptr, nullptr},
    {"Agree", "treefile", Kind::Writes, "", "agree / {} {replace};", nullptr, nullptr},
    {"Agree", "file", Kind::Writes, "", "agree / {} {replace};", nullptr, nullptr},
    {"Bootstrap", "treeFile", Kind::Writes, "", "bootstrap nreps=2 seed=1 {} {replace};",
     "bootstrap nreps=2 seed=1 {} {replace} / addseq=random nreps=2;", nullptr},
    {"Bootstrap", "file", Kind::Writes, "", "bootstrap nreps=2 seed=1 {} {replace};",
     "bootstrap nreps=2 seed=1 {} {replace} / addseq=random nreps=2;", nullptr},
    {"Jackknife", "treeFile", Kind::Writes, "", "jackknife nreps=2 seed=1 {} {replace};",
     "jackknife nreps=2 seed=1 {} {replace} / addseq=random nreps=2;", nullptr},
    {"Jackknife", "file", Kind::Writes, "", "jackknife nreps=2 seed=1 {} {replace};",
     "jackknife nreps=2 seed=1 {} {replace} / addseq=random nreps=2;", nullptr},
    {"TreeDist", "file", Kind::Writes, "", "treedist / {} {replace};", nullptr, nullptr},
    {"ConTree", "treeFile", Kind::Writes, "", "contree all / {} {replace};", nullptr, nullptr},
    {"ConTree", "file", Kind::Writes, "", "contree all / {} {replace};", nullptr, nullptr},
    {"SumTrees", "filename", Kind::Reads, "", "sumtrees {};", nullptr, kTreeFile},
    {"GetTrees", "file", Kind::Reads, "", "gettrees {};", nullptr, kTreeFile},
    {"LoadConstr", "file", Kind::Reads, "", "loadconstr {};", nullptr, kTreeFile},
    {"SaveTrees", "file", Kind::Writes, "", "savetrees {} {replace};", nullptr, nullptr},
    {"MatrixRep", "file", Kind::Writes, "", "matrixrep {} {replace};", nullptr, nullptr},
    {"DescribeTrees", "file", Kind::Writes, "", "describetrees 1 / {} {replace} plot=none;", nullptr,
     nullptr},
    {"RandTrees", "scoreFile", Kind::Writes, "", "randtrees nreps=5 seed=3 {} {replace};", nullptr, nullptr},
    {"RandTrees", "fdFile", Kind::Writes, "", "randtrees nreps=5 seed=3 {} {replace};", nullptr, nullptr},
    {"RandTrees", "file", Kind::Writes, "", "randtrees nreps=5 seed=3 {} {replace};", nullptr, nullptr},
    {"BandB", "fdFile", Kind::Writes, "", "bandb fdOnly keep=100 {} {replace};", nullptr, nullptr},
    {"BandB", "file", Kind::Writes, "", "bandb fdOnly keep=100 {} {replace};", nullptr, nullptr},
    {"AllTrees", "scoreFile", Kind::Writes, "", "alltrees {} {replace};", nullptr, nullptr},
    {"AllTrees", "fdFile", Kind::Writes, "", "alltrees {} {replace};", nullptr, nullptr},
    {"AllTrees", "file", Kind::Writes, "", "alltrees {} {replace};", nullptr, nullptr},
    {"PScores", "scoreFile", Kind::Writes, "", "pscores 1 / {} {replace};", nullptr, nullptr},
    {"DScores", "scoreFile", Kind::Writes, "", "dscores 1 / {} {replace};", nullptr, nullptr},
    {"DScores", "designFile", Kind::Writes, "", "dscores 1 / {} {replace};", nullptr, nullptr},
    {"DScores", "expDistFile", Kind::Writes, "", "dscores 1 / {} {replace};", nullptr, nullptr},
    {"LScores", "scoreFile", Kind::Writes, "lset nst=1 basefreq=equal rates=equal;",
     "lscores 1 / {} {replace};", nullptr, nullptr},
    {"LScores", "scoreFile", Kind::Writes, "lset nst=1 basefreq=equal rates=equal;",
     "lscores 1 / siteLikes=yes {} {replace};", nullptr, nullptr},
    // The results file of a simulation, an option of its own list inside
    // BeginSim's resultsFile=(...).
    {"BeginSim", "name", Kind::Writes, "",
     "begin trees; tree r = [&R] ((ta:0.1,tb:0.1):0.1,((tc:0.1,td:0.1):0.1,(te:0.1,tf:0.1):0.1):0.1); end;\n"
     "begin dnasim; simdata nchar=20; lset nst=1 basefreq=equal rates=equal; truetree source=memory "
     "treenum=1;\n"
     "beginsim nreps=1 seed=3 monitor=no showmodel=no resultsfile=({} {replace});\nendsim; end;",
     nullptr, nullptr},
};

// Lists that a command reads inside one of its options' values.
const std::map<int, std::string> kReadThrough = {
    {kListResultsFile, "BeginSim"}, // resultsFile=(name=... replace ...)
    {kListReadQmc, "ReadQMC"},      // the command of a QUARTETS block
};

// Values that are not file names although they are held as long texts.
const std::set<std::string> kNotFiles = {
    "CheckVersion.server", // an address on the network
};

// One file option of the tables.
struct FileOption {
    std::string command;
    std::string keyword;
    bool operator<(const FileOption& o) const {
        return command != o.command ? command < o.command : keyword < o.keyword;
    }
};

bool isFileOption(const CmdParam& p) {
    const int type = p.typeFlags & kParamTypeMask;
    if (p.keyword == nullptr || (p.typeFlags & kParamStoreOnly)) return false;
    if (type == kParamLongText) return true;
    // A function option reading a file name shows it as one.
    if (type != kParamFxn || p.valueNames == nullptr) return false;
    std::string shown = p.valueNames;
    for (char& c : shown)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return shown.find("filename") != std::string::npos;
}

class FileOptionsTest : public cmd_options_test::CmdOptionsTest {
  protected:
    void SetUp() override {
        CmdOptionsTest::SetUp();
        installOptionDeclarations();
        initVornCmdTable();
        factorySettings(1);
    }
    void TearDown() override {
        factorySettings(1);
        CmdOptionsTest::TearDown();
    }

    // The file options of every command's option list, and of every other
    // list (named after the command that reads it, or "(list N)").
    static std::set<FileOption> fromTheTables() {
        std::set<FileOption> found;
        std::set<const void*> reached; // the variables of the options found through commands
        const CmdTable* table = getCmdTable();
        for (uint32_t i = 0; i < table->count; ++i) {
            const CmdTableEntry& e = table->entries[i];
            if (e.optionListId < 0) continue;
            CmdParamList* list = createCmdParamList(e.optionListId, 0);
            for (uint32_t j = 0; list != nullptr && j < list->count; ++j) {
                if (!isFileOption(list->items[j])) continue;
                found.insert({e.name, list->items[j].keyword});
                reached.insert(list->items[j].variable);
            }
            destroyCmdParamList(list);
        }
        for (int id = 1; id <= kMaxOptionListId; ++id) {
            CmdParamList* list = createCmdParamList(id, 0);
            for (uint32_t j = 0; list != nullptr && j < list->count; ++j) {
                const CmdParam& p = list->items[j];
                if (!isFileOption(p) || reached.count(p.variable) != 0) continue;
                auto through = kReadThrough.find(id);
                found.insert(
                    {through != kReadThrough.end() ? through->second : "(list " + std::to_string(id) + ")",
                     p.keyword});
            }
            destroyCmdParamList(list);
        }
        return found;
    }
};

// ---- running the program ---------------------------------------------------

struct Run {
    int status;
    std::string out;
};

// Runs vorn -n in folder (also HOME) with the commands on standard input (so
// that a command that fails does not end the run).
Run runProgram(const std::string& folder, const std::string& commands) {
    const std::string input = folder + "/commands.txt";
    std::ofstream(input) << commands << "quit;\n";
    const std::string line =
        "cd '" + folder + "' && HOME='" + folder + "' '" VORN_BINARY "' -n < commands.txt 2>&1";
    FILE* p = popen(line.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p != nullptr && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int status = p != nullptr ? pclose(p) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// text with "{}" and "{replace}" replaced.
std::string fill(std::string text, const std::string& keywordValue, const std::string& replace) {
    for (const auto& [mark, with] :
         {std::pair<std::string, std::string>{"{}", keywordValue}, {"{replace}", replace}})
        for (size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += with.size())
            text.replace(at, mark.size(), with);
    return text;
}

// One run of a recipe's command.
struct Case {
    std::string name;
    std::string value; // as typed
    std::string path;  // the file it names
    bool keep = false; // a replace=no case: the file exists and must stay
    bool slashed = false;
};

constexpr const char* kPrecious = "#NEXUS\n[the user's own file: never replaced under replace=no]\n";
constexpr const char* kStandIn = "#!/bin/sh\necho \"$0\" > \"$0.ran\"\nexit 3\n";

// Runs every case of recipe in a scratch folder of its own; the failures.
std::vector<std::string> runRecipe(const Recipe& r) {
    char tmpl[] = "/tmp/vorn-fileopt-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string ext = r.kind == Kind::Runs ? "" : r.kind == Kind::Reads ? ".in" : ".out";
    std::vector<Case> cases = {
        {"absolute path", "", dir + "/abs/target" + ext},
        {"relative path", "rel/target" + ext, dir + "/rel/target" + ext},
        {"quoted path with blanks", "", dir + "/with blanks/the target" + ext},
    };
    cases[0].value = cases[0].path;
    cases[2].value = "'" + cases[2].path + "'";
    if (r.kind == Kind::Writes) {
        cases.push_back({"replace=no", "", dir + "/kept/target" + ext, true});
        if (r.slashed != nullptr)
            cases.push_back(
                {"replace=no with options after a slash", "", dir + "/kept/slashed" + ext, true, true});
    }
    std::ofstream(dir + "/data.nex") << kData;
    std::ofstream(dir + "/in.fas") << kFasta;
    std::string commands = "set warnreset=no warntree=no;\n";
    for (size_t k = 0; k < cases.size(); ++k) {
        Case& c = cases[k];
        if (c.keep) c.value = c.path;
        fs::create_directories(fs::path(c.path).parent_path());
        if (r.kind == Kind::Reads) std::ofstream(c.path) << r.input;
        if (r.kind == Kind::Runs) {
            std::ofstream(c.path) << kStandIn;
            chmod(c.path.c_str(), 0755);
        }
        if (c.keep) std::ofstream(c.path) << kPrecious;
        const std::string run = fill(c.slashed ? r.slashed : r.run, std::string(r.keyword) + "=" + c.value,
                                     c.keep ? "replace=no" : "");
        commands += "[case " + std::to_string(k) + "]\nexecute data.nex;\n" + r.setup + "\n";
        if (run.compare(0, 5, "begin") == 0) {
            const std::string block = "block" + std::to_string(k) + ".nex";
            std::ofstream(dir + "/" + block) << "#NEXUS\n" << run << "\n";
            commands += "execute " + block + ";\n";
        } else {
            commands += run + "\n";
        }
    }
    const Run run = runProgram(dir, commands);
    std::vector<std::string> failures;
    const std::string what = std::string(r.command) + "." + r.keyword;
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const size_t from = run.out.find("[case " + std::to_string(k) + "]");
        const size_t to = run.out.find("[case " + std::to_string(k + 1) + "]");
        const std::string out = from == std::string::npos ? "" : run.out.substr(from, to - from);
        auto fail = [&](const std::string& why) {
            failures.push_back(what + ", " + c.name + " (" + c.value + "): " + why + "\n" + out);
        };
        if (from == std::string::npos) {
            fail("the case did not run");
            continue;
        }
        if (c.keep) {
            if (readFile(c.path) != kPrecious) fail("the existing file was changed under replace=no");
            if (out.find("already exists and was not replaced") == std::string::npos)
                fail("no refusal was printed");
            continue;
        }
        switch (r.kind) {
        case Kind::Writes:
            if (!fs::exists(c.path) || fs::file_size(c.path) == 0) fail("the file was not written there");
            break;
        case Kind::Reads:
            if (out.find("Error") != std::string::npos) fail("the file was not read");
            break;
        case Kind::Runs:
            if (readFile(c.path + ".ran") != c.path + "\n") fail("the program was not started from there");
            break;
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return failures;
}

TEST_F(FileOptionsTest, EveryFileOptionOfTheTablesHasARecipe) {
    std::set<FileOption> recipes;
    for (const Recipe& r : kRecipes)
        recipes.insert({r.command, r.keyword});
    for (const FileOption& o : fromTheTables()) {
        if (kNotFiles.count(o.command + "." + o.keyword) != 0) continue;
        EXPECT_TRUE(recipes.count(o) != 0)
            << o.command << "." << o.keyword << " is a file option with no recipe";
    }
}

// One test for each recipe (each a program run of its own), named after the
// command and the option.
class FileOptionRunTest : public ::testing::TestWithParam<size_t> {};

TEST_P(FileOptionRunTest, TakesAnyPathAndKeepsFilesUnderReplaceNo) {
    for (const std::string& f : runRecipe(kRecipes[GetParam()]))
        ADD_FAILURE() << f;
}

std::string recipeName(const ::testing::TestParamInfo<size_t>& info) {
    const Recipe& r = kRecipes[info.param];
    std::string name = std::string(r.command) + "_" + r.keyword;
    // Two recipes of one option (LScores' score file with and without site
    // likelihoods) are told apart by their place in the table.
    for (size_t i = 0; i < info.param; ++i)
        if (std::string(kRecipes[i].command) == r.command && std::string(kRecipes[i].keyword) == r.keyword)
            name += "_" + std::to_string(info.param);
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryFileOption, FileOptionRunTest,
                         ::testing::Range(size_t(0), sizeof kRecipes / sizeof kRecipes[0]), recipeName);

} // namespace
