// The data sets of the likelihood e2e cases (tests/e2e/cases/lik), read by
// the unit tests so that both score the same matrices, and the fixed tree
// the primate tests score them on.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include "test_paths.h"

namespace lik_test {

// The path of a file of the likelihood e2e cases.
inline std::string caseFile(const std::string& name) {
    return std::string(VORN_TEST_DATA_DIR) + "/../e2e/cases/lik/" + name;
}

// What follows the BEGIN DATA line of such a file: the text a test loads
// into the active data set.
inline std::string dataBody(const std::string& name) {
    std::ifstream in(caseFile(name));
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    const size_t at = text.find("begin data;");
    return at == std::string::npos ? text : text.substr(at + 11);
}

// Twelve primates (898 sites), the tree of lik/primates12.tre; tips
// 0 Tarsius, 1 Lemur, 2 Homo, 3 Pan, 4 Gorilla, 5 Pongo, 6 Hylobates,
// 7 M. fuscata, 8 M. mulatta, 9 M. fascicularis, 10 M. sylvanus, 11 Saimiri.
inline constexpr const char* kPrimatesTree =
    "(0:0.536,1:0.367,((((((2:0.050,3:0.061):0.0255,4:0.060):0.0805,5:0.143):0.050,6:0.176):0.126,"
    "(((7:0.016,8:0.023):0.0345,9:0.057):0.042,10:0.075):0.266):0.118,11:0.476):0.293)";

} // namespace lik_test
