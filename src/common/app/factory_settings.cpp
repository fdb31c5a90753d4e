// Factory settings and the shared apply functions.

#include "src/common/app/factory_settings.h"

#include <cstdint>

#include "src/common/data/data_info.h"
#include "src/common/data/engine_calls.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/search/criteria.h"
#include "src/common/app/option_decls.h"
#include "src/common/app/startup.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/data/data_utils.h"
#include "zek/cmd/cmd_options.h"
#include "zek/console/console_io.h"
#include "zek/io/file_names.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

namespace {

// Returns a reference so that the checks below can read the new value and also write the saved one
// back. The cast is unchecked: the option's variable must be a double.
double& realOf(CmdParam* param) {
    return *static_cast<double*>(param->variable);
}

} // namespace

void factorySettings(int atStartup) {
    // Only the low byte counts, so 1 means start-up while 256 does not.
    bool startup = (atStartup & 0xFF) != 0;
    installOptionDeclarations();
    // Read before the settings are overwritten; afterwards a change of criterion could no longer
    // be detected.
    int32_t previousCriterion = getOptimalityCriterion();
    if (setCmdParamValsToFactorySettings(kOptListAll, startup) != 0 && startup) exitVorn(kExitStartupFailure);
    if (startup || getOptimalityCriterion() != previousCriterion) initOptimalityCriterion(0);
}

// After a false result buffer may still hold a name, namely the default just copied in.
bool checkOptionalFileSave(char* buffer, const char* defaultName) {
    if (buffer == nullptr) return false;
    if (buffer[0] != '\0') return true;
    if (defaultName != nullptr) copyPathname(defaultName, buffer);
    return false;
}

// Never rejects: it only discards results that depend on the option, and an unchanged value keeps
// them.
int forceReopt(CmdParam* param) {
    if (cmdParamChanged(param)) {
        forgetLastTreeOptimized();
        clearMLDistancesComputed();
    }
    return 0;
}

int forceFullRepack(CmdParam* param) {
    if (cmdParamChanged(param)) setNeedParsPrep(kParsPrepFullRepack);
    return 0;
}

// An unchanged value passes without a range check. Of changed values 500 is accepted, while 0 and
// 500.5 each report their error and then reach the shared restore at the end.
int checkGammaShapeValue(CmdParam* param) {
    double shape = realOf(param);
    if (shape == param->savedValue.real) return 0;
    if (shape <= 0.0) {
        errorMsg(805, "Gamma shape parameter must be greater than 0.");
    } else if (shape > kMaxGammaShape) {
        errorMsg(806, "Gamma shape parameter exceeds maximum allowed (=%.0f)", kMaxGammaShape);
    } else {
        return 0;
    }
    realOf(param) = param->savedValue.real;
    return 1;
}

int checkPinvarValue(CmdParam* param) {
    double pinvar = realOf(param);
    // Tests for the accepted range, so a NaN is rejected as well; 0 passes and 1 does not.
    if (pinvar >= 0.0 && pinvar < 1.0) return 0;
    errorMsg(818,
             "Proportion of invariable sites ('PInvar') must be greater than or equal to 0 and less than 1.");
    realOf(param) = param->savedValue.real;
    return 1;
}

// Returns 0 even after clearing the option, so the other options of the command line still take
// effect.
int saveGone(CmdParam* param) {
    auto* value = static_cast<uint8_t*>(param->variable);
    if (cmdOpt.cmdEntry == nullptr || value == nullptr || *value == 0) return 0;
    myprintf("\nNOTE: \bThe 'Save' option in the %s command is now ignored (TreeFile=<filename> requests "
             "saving to "
             "treefile).\n",
             cmdOptCommandName());
    *value = 0;
    return 0;
}

// Only the read message raises the error; for other messages 0 is returned and nothing happens.
int ignoreNowObsolete(int message, CmdParam*, void*) {
    if (message != kParamMsgRead) return 0;
    return errorMsg(346, "The IGNORE option is no longer available. Exclude characters using the predefined "
                         "'Constant' and 'Uninf' character-sets instead.");
}

int pauseModeChanged(CmdParam* param) {
    // The console pager restarts its page and, in msg mode, keeps a line of
    // each page free for the pause message.
    if (cmdParamChanged(param)) setConsolePauseMode(*static_cast<int32_t*>(param->variable));
    return 0;
}
