// Option declarations: likelihood commands.  LSet (list 85: the model name of
// list 88 and the settings of list 89), LScores (86, or 87 with the LSet
// options when one model is defined), GammaPlot (97), SurfCheck (99), the
// rate variants of model selection (113), AutoModel (114), ClockChecker (118),
// OrthoFilter (129), Autopartition (134), the model name of the LSet dialog
// (140) and PatFitTest (155).
//
// The function options of the likelihood settings (tratio, shape, baseFreq,
// ...) are read by the option functions of the likelihood models
// (src/common/models/ml_options.h), which keep the user value and the
// estimation flag in the settings-only options that follow them.

#include "src/common/app/factory_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/ml_analyses/auto_model.h"
#include "src/common/ml_analyses/auto_partition.h"
#include "src/common/ml_analyses/clock_checker.h"
#include "src/common/ml_analyses/lscores.h"
#include "src/common/models/ml_options.h"
#include "src/common/ml_analyses/ml_command_settings.h"
#include "src/common/models/ml_settings.h"
#include "src/common/search/constraints.h"
#include "src/common/search/ortho_filter.h"
#include "src/common/likelihood/likelihood_data.h"
#include "zek/cmd/cmd_options.h"

namespace {

using namespace decl;

// The text declarations receive only a pointer to the buffer, so a wrong size could not be noticed
// there. These assertions stop the build instead if either array no longer matches its option
// type. The sizes include the terminating zero, hence 256 and 1024 bytes for texts of 255 and 1023
// characters.
static_assert(sizeof ml.model == kParamTextSize, "`model` is a text option of 255 characters");
static_assert(sizeof surfChk.file == kParamLongTextSize, "`file` is a text option of 1023 characters");

constexpr const char* kYesNo = nullptr;
constexpr const char* kNoHelp = nullptr;

// `mkCondVar` is accepted and ignored.
bool gMkCondVarIgnored = false;

// Range checks of options that also rebuild the run.
int checkRescaleThreshold(CmdParam* param) {
    // The order matters: the range check comes first, and a refused value returns 1 before
    // forceReinitML is reached, so bad input does not ask for a rebuild. An accepted value returns
    // the result of forceReinitML. One function is needed because a declaration has room for only
    // one apply function.
    return checkNotNegativeReal(param) != 0 ? 1 : forceReinitML(param);
}
int checkThreadCount(CmdParam* param) {
    // Works in the same way for an integer. Zero passes the test for a negative number, and the
    // rebuild request is made only after that test has succeeded.
    return checkNotNegativeInt(param) != 0 ? 1 : forceReinitML(param);
}

void separator(const char* heading, const char* group, CmdParamList* list) {
    do_Separator(heading, group, kParamSeparator, 0, nullptr, nullptr, nullptr, nullptr, nullptr, list);
}

// A function option of the likelihood settings; with P its factory value
// comes from its function.
void fxn(const char* keyword, const char* group, int32_t flags, void* variable, CmdParamHandler handler,
         CmdParamApplyFxn apply, CmdParamList* list) {
    // Here and in keptFxn the keyword comes before the group, while yesNo, integer, real,
    // enumeration and twoNames take the group first. Both arguments are C strings, so swapping
    // them compiles without complaint.
    do_Fxn_Parm(keyword, group, kParamFxn, flags, variable, handler, apply, nullptr, kNoHelp, list);
}

// A function option read by a later subsystem, without a factory value.
void keptFxn(const char* keyword, const char* group, int32_t flags, KeptOptionText* kept,
             CmdParamApplyFxn apply, const char* placeholder, CmdParamList* list) {
    // Always installs keepOptionTextHandler, so the caller supplies a KeptOptionText to hold the
    // text in place of a typed setting and a handler.
    do_Fxn_Parm(keyword, group, kParamFxn, flags, kept, keepOptionTextHandler, apply, placeholder, kNoHelp,
                list);
}
void yesNo(const char* group, const char* keyword, int32_t flags, bool* variable, bool factory,
           CmdParamApplyFxn apply, CmdParamList* list) {
    // The factory value arrives as a bool and is turned into the 1 or 0 that do_Bool_Parm expects.
    // Callers can write true and false, which stand out among the null arguments.
    do_Bool_Parm(group, keyword, kParamYesNo, flags, variable, factory ? 1 : 0, apply, kYesNo, kNoHelp, list);
}
void integer(const char* group, const char* keyword, int32_t flags, int32_t* variable, int32_t factory,
             CmdParamApplyFxn apply, CmdParamList* list) {
    do_Int_Parm(group, keyword, kParamInt, flags, variable, factory, apply, nullptr, kNoHelp, list);
}
void real(const char* group, const char* keyword, int32_t flags, double* variable, double factory,
          CmdParamApplyFxn apply, CmdParamList* list) {
    do_Flt_Parm(group, keyword, kParamReal, flags, variable, factory, apply, kNoHelp, list);
}
void enumeration(const char* group, const char* keyword, int32_t type, int32_t flags, int32_t* variable,
                 int32_t factory, CmdParamApplyFxn apply, const char* names, CmdParamList* list) {
    // The type is a parameter because the same call serves plain enumerations, those of type
    // kParamEnumYesNo and options that take a number or a word. Each of them has a value list and
    // an integer variable.
    do_Int_Parm(group, keyword, type, flags, variable, factory, apply, names, kNoHelp, list);
}
void twoNames(const char* group, const char* keyword, int32_t flags, uint8_t* variable, uint8_t factory,
              CmdParamApplyFxn apply, const char* names, CmdParamList* list) {
    // For settings that hold one of two named values. The variable is a uint8_t, not the bool that
    // yesNo takes, and the names replace yes and no.
    do_Bool_Parm(group, keyword, kParamTwoNames, flags, variable, factory, apply, names, kNoHelp, list);
}

// List 88: the model name of LSet.
void declareLSetModelName(CmdParamList* list) {
    // The group is LSet_Only and not LSet, and the option has a list of its own, because the
    // settings of list 89 are also offered by LScores, which must not take in the model name with
    // them.
    do_String_Parm("model", "LSet_Only", kParamText, H | Z, ml.model, nullptr, nullptr, "<model-name>",
                   kNoHelp, list);
}

// List 89: the likelihood settings shared by LSet and LScores.
void declareLikelihoodSettings(CmdParamList* list) {
    const char* g = "LSet";
    yesNo(g, "fixAllParams", H, &ml.fixAllParams, false, nullptr, list);
    yesNo(g, "estAllParams", H, &ml.estAllParams, false, nullptr, list);
    // Each name is its own piece of the literal: a zero escape followed by the digit 2 or 6 would
    // be read as one octal escape and lose the separator. The stored value is the position, so "6"
    // is kept as 2 and not as 6. Compare NST with its constants.
    enumeration(g, "NST", kParamEnum, P, &ml.NST, kNst2, forceReinitML,
                "1\0"
                "2\0"
                "6\0",
                list);
    // The function option and userTratio write the same variable, and estTratio records whether
    // the ratio is to be estimated. Only the first carries an apply function here, so a typed
    // tratio asks for a rebuild while the companions just hold the stored values. Keep the three
    // together when adding a similar parameter.
    fxn("tratio", g, 0, &ml.userTratio, getTratio, forceReinitML, list);
    real(g, "userTratio", P | S | H, &ml.userTratio, 2.0, nullptr, list);
    yesNo(g, "estTratio", P | S | H, &ml.estTratio, false, nullptr, list);
    // rmatrix is given the address of rAC only, although a DNA rate matrix has six rates. The
    // other five have entries of their own below, in the order AC, AG, AT, CG, CT, GT. Similarly,
    // rclass is given cAC as its variable.
    fxn("rmatrix", g, 0, &ml.rAC, readRmatrixDna, forceReinitML, list);
    fxn("rclass", g, 0, &ml.cAC, readSubstClassDna, forceReinitML, list);
    real(g, "rAC", P | S | H, &ml.rAC, 1.0, nullptr, list);
    real(g, "rAG", P | S | H, &ml.rAG, 1.0, nullptr, list);
    real(g, "rAT", P | S | H, &ml.rAT, 1.0, nullptr, list);
    real(g, "rCG", P | S | H, &ml.rCG, 1.0, nullptr, list);
    real(g, "rCT", P | S | H, &ml.rCT, 1.0, nullptr, list);
    real(g, "rGT", P | S | H, &ml.rGT, 1.0, nullptr, list);
    yesNo(g, "estRmatrixDna", P | S | H, &ml.estRmatrixDna, false, nullptr, list);
    yesNo(g, "estRmatrixAA", P | S | H, &ml.estRmatrixAA, false, nullptr, list);
    yesNo(g, "estRmatrixKst", P | S | H, &ml.estRmatrixKst, false, nullptr, list);
    // The factory classes run from 0 to 5, so the six substitution types start in six different
    // classes. Equal numbers put types together: 0 1 0 0 1 0 would leave two classes, AG with CT
    // and the other four together. The distance option of the same kind starts with all six in one
    // class.
    integer(g, "cAC", P | S | H, &ml.cAC, 0, nullptr, list);
    integer(g, "cAG", P | S | H, &ml.cAG, 1, nullptr, list);
    integer(g, "cAT", P | S | H, &ml.cAT, 2, nullptr, list);
    integer(g, "cCG", P | S | H, &ml.cCG, 3, nullptr, list);
    integer(g, "cCT", P | S | H, &ml.cCT, 4, nullptr, list);
    integer(g, "cGT", P | S | H, &ml.cGT, 5, nullptr, list);
    enumeration(g, "variant", kParamEnum, P, &ml.variant, 0, forceReinitML, "HKY\0F84\0", list);
    fxn("baseFreq", g, P, ml.baseFreq, readBaseFreqs, forceReinitML, list);
    // rates, siteRates and mpartition use forceReinitPatML, where most model settings use
    // forceReinitML. These are the options that can bring site-specific rates or a partition into
    // play, so do not exchange the two functions when copying a line.
    enumeration(g, "rates", kParamEnum, P, &ml.rates, kRatesEqual, forceReinitPatML,
                "equal\0gamma\0siteSpec\0", list);
    // Unlike tratio, this entry has no apply function; forceReinitML sits on the two companions
    // instead. The value and the flag are still separate, in userGammaShape and estGammaShape.
    fxn("shape", g, 0, &ml.userGammaShape, getShape, nullptr, list);
    real(g, "userGammaShape", P | S | H, &ml.userGammaShape, 0.5, forceReinitML, list);
    yesNo(g, "estGammaShape", P | S | H, &ml.estGammaShape, false, forceReinitML, list);
    // GammaPlot binds the same variable and the same check, so the limits on the number of
    // categories are kept in checkNGammaCat and hold for both commands.
    integer(g, "ncat", P, &ml.ncat, 4, checkNGammaCat, list);
    twoNames(g, "repRate", P, &ml.repRate, 0, forceReinitML, "mean\0median\0", list);
    fxn("pinvar", g, 0, &ml.userPInvar, getLikePinv, forceReinitML, list);
    real(g, "userPInvar", P | S | H, &ml.userPInvar, 0.0, forceReinitML, list);
    yesNo(g, "estPInvar", P | S | H, &ml.estPInvar, false, forceReinitML, list);
    fxn("siteRates", g, 0, &ml.siteRatePartition, getSiteRates, forceReinitPatML, list);
    yesNo(g, "estSiteRates", P | S | H, &ml.estSiteRates, false, nullptr, list);
    // The companions of siteRates stand for the character partition and the
    // rate set it names.  Those are pointers, wider than the 32-bit values the
    // option mechanism saves for a companion, so no variable is bound here:
    // the reader of siteRates saves and restores them itself.
    do_Gen_Parm(g, nullptr, kParamCompanion, H, nullptr, nullptr, 0, nullptr, nullptr, kNoHelp, list);
    do_Gen_Parm(g, nullptr, kParamCompanion, H, nullptr, nullptr, 0, nullptr, nullptr, kNoHelp, list);
    do_Fxn_Parm("mpartition", g, kParamFxn, 0, &ml.mpartition, getModPtnName, forceReinitPatML,
                "<modelpartition-name>", kNoHelp, list);
    fxn("modelRates", g, 0, &ml.estModelRates, getModelRates, forceReinitML, list);
    yesNo(g, "estModelRates", P | S | H, &ml.estModelRates, false, forceReinitML, list);
    // The companions of initBrLen split its argument into a method number, a parsimony switch and
    // a length. The function option asks for forceReinitML, but useAcctran and initBrLenMethod
    // only for forceReopt, and initArbBrLen for neither.
    fxn("initBrLen", g, 0, &ml.initBrLenMethod, getMLBranchLenMethod, forceReinitML, list);
    yesNo(g, "useAcctran", P | S | H, &ml.useAcctran, false, forceReopt, list);
    integer(g, "initBrLenMethod", P | S | H, &ml.initBrLenMethod, 0, forceReopt, list);
    real(g, "initArbBrLen", P | S | H, &ml.initArbBrLen, 0.1, nullptr, list);
    // Takes a number or the word auto. The type is kParamIntOrWord, and the check is applied to
    // the integer that results, so a negative count of digits is refused.
    enumeration(g, "scoreDigits", kParamIntOrWord, P, &ml.scoreDigits, 0, checkNotNegativeInt, "auto\0",
                list);
    yesNo(g, "lCollapse", P, &ml.lCollapse, true, nullptr, list);
    integer(g, "maxPass", P, &ml.maxPass, 20, checkNotNegativeInt, list);
    real(g, "spToler", P, &ml.spToler, 1e-07, checkPositiveReal, list);
    real(g, "dpToler", P, &ml.dpToler, 1e-10, checkPositiveReal, list);
    yesNo(g, "useApproxLim", H, &ml.useApproxLim, false, nullptr, list);
    fxn("approxLim", g, P, &ml.approxLim, getApproxLim, nullptr, list);
    yesNo(g, "adjustAppLim", P, &ml.adjustAppLim, true, nullptr, list);
    yesNo(g, "logIter", P, &ml.logIter, false, nullptr, list);
    enumeration(g, "zeroLenTest", kParamEnumYesNo, P, &ml.zeroLenTest, kZeroLenNo, nullptr,
                "no\0full\0crude\0", list);
    enumeration(g, "recon", kParamEnum, P, &ml.recon, 0, nullptr, "marginal\0joint\0", list);
    yesNo(g, "allProbs", P, &ml.allProbs, false, nullptr, list);
    // The factory value is 0.0, so this tolerance has no checkPositiveReal, unlike brentT and
    // praxisTol below. Adding that check for symmetry would conflict with the starting value.
    real(g, "brentEps", P | H, &ml.brentEps, 0.0, nullptr, list);
    real(g, "brentT", P | H, &ml.brentT, 1e-10, checkPositiveReal, list);
    real(g, "praxisTol", P | H, &ml.praxisTol, 0.0001, checkPositiveReal, list);
    yesNo(g, "clock", P, &ml.clock, false, forceReinitML, list);
    yesNo(g, "userBrLens", P, &ml.userBrLens, false, forceReinitML, list);
    // minMemReq, showQMatrix and the longFmt option of LScores all use outputUnsupportedMsg as
    // their apply function. Their keywords remain declared so that input containing them reaches
    // that function.
    yesNo(g, "minMemReq", H, &ml.minMemReq, false, outputUnsupportedMsg, list);
    enumeration(g, "startVals", kParamEnum, P, &ml.startVals, 0, nullptr, "parsApprox\0arbitrary\0", list);
    enumeration(g, "paramClock", kParamEnum, P, &ml.paramClock, 0, forceReinitML, "Thorne\0relAge\0Rambaut\0",
                list);
    yesNo(g, "mlDistforLS", P, &ml.mlDistforLS, false, forceReinitML, list);
    yesNo(g, "showQMatrix", 0, &ml.showQMatrix, false, outputUnsupportedMsg, list);
    yesNo(g, "fastStep", P, &ml.fastStep, true, nullptr, list);
    enumeration(g, "optimizer", kParamEnum, P, &ml.optimizer, 0, forceReinitML, "Praxis\0LBFGS\0", list);
    enumeration(g, "blopt", kParamEnum, P, &ml.blopt, 0, forceReinitML, "newton1D\0brent1D\0multiDim\0",
                list);
    // The three bfgs options start at -1 and carry no range check, only a request to rebuild or
    // optimise again. A test for positive values here would conflict with those starting values.
    integer(g, "bfgsM", P | H, &ml.bfgsM, -1, forceReinitML, list);
    real(g, "bfgsFactor", P | H, &ml.bfgsFactor, -1.0, forceReopt, list);
    real(g, "bfgsTol", P | H, &ml.bfgsTol, -1.0, forceReopt, list);
    twoNames(g, "nonSeq", P | H, &ml.nonSeq, 0, nullptr, "ignore\0Mkv\0", list);
    // Needs the combined function because this setting has both a lower limit and an effect on the
    // run. The limit is "not negative", so 0 is accepted as well as the factory value of 1e-20.
    real(g, "clRescale", P, &ml.clRescale, 1e-20, checkRescaleThreshold, list);
    real(g, "maxBrlen", P | H, &ml.maxBrlen, 10.0, checkPositiveReal, list);
    fxn("gRateScale", g, 0, &ml.userRateScaler, getBranchLenScaler, forceReinitML, list);
    real(g, "userRateScaler", P | S | H, &ml.userRateScaler, 1.0, nullptr, list);
    yesNo(g, "estRateScaler", P | S | H, &ml.estRateScaler, false, nullptr, list);
    enumeration(g, "condVar", kParamEnum, P, &ml.condVar, kCondVarAuto, forceReinitML, "no\0yes\0auto\0",
                list);
    yesNo(g, "UCM", P | H, &ml.UCM, false, forceReinitML, list);
    yesNo(g, "blTransform", P | H, &ml.blTransform, false, forceReinitML, list);
    yesNo(g, "timesTransform", P | H, &ml.timesTransform, false, forceReinitML, list);
    twoNames(g, "precision", P, &ml.precision, 1, forceReinitML, "double\0single\0", list);
    yesNo(g, "vectorize", P, &ml.vectorize, true, forceReinitML, list);
    // Here too the check and the rebuild request are combined in one apply function. The word auto
    // is an alternative to a number, and the factory value is a single thread.
    enumeration(g, "nthreads", kParamIntOrWord, P, &ml.nthreads, 1, checkThreadCount, "auto\0", list);

    separator("Options for amino-acid models", g, list);
    // The frequency option fills the array ml.aaFreq, and its companion aaFreqMode separately
    // holds how the frequencies are chosen. genFreq and genFreqMode repeat this arrangement for
    // k-state data.
    fxn("aaFreq", g, P, ml.aaFreq, readAAFreqs, forceReinitML, list);
    integer(g, "aaFreqMode", P | S | H, &ml.aaFreqMode, 0, forceReinitML, list);
    // This option and the aaRMatrixType entry below write the same integer, so the choice of
    // matrix is stored once and no second field has to be kept in step.
    fxn("aaRMatrix", g, 0, &ml.aaRMatrixType, readRmatrixAA, forceReinitML, list);
    integer(g, "aaRMatrixType", P | S | H, &ml.aaRMatrixType, 1, forceReinitML, list);

    separator("Options for generic k-state models (\"standard\" data)", g, list);
    // The value goes to a flag that is private to this file. The setting that belongs to the
    // likelihood code is condVar, higher up, and this older keyword must not be bound to it, or
    // input that has been without effect would begin to change results.
    yesNo(g, "mkCondVar", H, &gMkCondVarIgnored, false, nullptr, list);
    // The only entry here with forceRecompress. The size of the state space bears on how the data
    // are stored, not just on the model, so forceReinitML is not a replacement for it.
    enumeration(g, "mkStateSpace", kParamEnum, P, &ml.mkStateSpace, 0, forceRecompress, "variable\0fixed\0",
                list);
    fxn("genFreq", g, P, ml.genFreq, readKstateFreqs, forceReinitML, list);
    integer(g, "genFreqMode", P | S | H, &ml.genFreqMode, 0, forceReinitML, list);
    fxn("genRmatrix", g, 0, &ml.genRMatrixType, readRmatrixKst, forceReinitML, list);
    fxn("genRclass", g, 0, &ml.genRclass, readSubstClassKst, forceReinitML, list);
    integer(g, "genRMatrixType", P | S | H, &ml.genRMatrixType, 0, forceReinitML, list);

    separator("The following options pertain only to Beagle-enabled versions:", g, list);
    fxn("useBeagle", g, P, &ml.useBeagle, readUseBeagleOpt, nullptr, list);
    twoNames(g, "invarSiteMem", P, &ml.invarSiteMem, 0, nullptr, "compact\0fullStore\0", list);
}

// List 86: output of likelihood scores.
void declareLScores(CmdParamList* list) {
    const char* g = "LScores";
    separator("Score-output options", g, list);
    yesNo(g, "siteLikes", P, &lscOpt.siteLikes, false, nullptr, list);
    yesNo(g, "categLikes", P, &lscOpt.categLikes, false, nullptr, list);
    yesNo(g, "storeAsWts", P, &lscOpt.storeAsWts, false, nullptr, list);
    yesNo(g, "parsApprox", H, &lscOpt.parsApprox, false, nullptr, list);
    enumeration(g, "KHTest", kParamEnumYesNo, P, &lscOpt.KHTest, kKHTestNone, nullptr,
                "none\0normal\0bootstrap\0", list);
    yesNo(g, "SHTest", P, &lscOpt.SHTest, false, nullptr, list);
    yesNo(g, "AUTest", P, &lscOpt.AUTest, false, nullptr, list);
    // The names are the digits 1 and 2, but the stored values are their positions. The factory
    // value 1 therefore selects the name "2", and a test for one tail has to compare with 0.
    enumeration(g, "tailKH", kParamEnum, P, &lscOpt.tailKH, 1, nullptr,
                "1\0"
                "2\0",
                list);
    yesNo(g, "RELL", P, &lscOpt.RELL, true, nullptr, list);
    integer(g, "bootReps", P, &lscOpt.bootReps, 10000, nullptr, list);
    do_Seed_Parm(g, "seed", kParamSeed, P | X, &lscOpt.seed, 0, nullptr, kNoHelp, list);
    // The likelihood settings contain an option with the same keyword but bound to
    // ml.estSiteRates. When both lists are combined for the single-model form of LScores, two
    // entries with this keyword are present, this one first. Treat the two variables as different
    // settings.
    yesNo(g, "estSiteRates", P | H, &lscOpt.estSiteRates, false, nullptr, list);
    yesNo(g, "unconstr", P, &lscOpt.unconstr, false, nullptr, list);
    do_Fxn_Parm("byPartition", g, kParamFxn, N, &gLScoresPartition, handleCharPtnName, nullptr,
                "<charpartition-name>", kNoHelp, list);
    yesNo(g, "AIC", P, &lscOpt.AIC, false, nullptr, list);
    yesNo(g, "AICc", P, &lscOpt.AICc, false, nullptr, list);
    yesNo(g, "BIC", P, &lscOpt.BIC, false, nullptr, list);
    yesNo(g, "lproject", P | H, &lscOpt.lproject, false, nullptr, list);
    yesNo(g, "longFmt", H, &lscOpt.longFmt, false, outputUnsupportedMsg, list);
    includeCmdParamList(kListTreeScores, list);
    // Again a position: the factory value 1 is the second name, v2, and v1 is stored as 0.
    enumeration(g, "scFileFormat", kParamEnum, P, &lscOpt.scFileFormat, 1, nullptr, "v1\0v2\0", list);
}

// List 97: GammaPlot (the plotted values are the LSet settings).
void declareGammaPlot(CmdParamList* list) {
    // The variables belong to the LSet settings, so values typed on GammaPlot are written straight
    // into ml. The factory arguments are zero here, against 0.5 and 4 in LSet, and shape and
    // repRate carry no rebuild request. Do not take these zeros for the defaults of the model.
    real(nullptr, "shape", 0, &ml.userGammaShape, 0.0, nullptr, list);
    integer(nullptr, "ncat", 0, &ml.ncat, 0, checkNGammaCat, list);
    twoNames(nullptr, "repRate", 0, &ml.repRate, 0, nullptr, "Mean\0Median\0", list);
    yesNo(nullptr, "apply", N, &ml.apply, false, nullptr, list);
}

// List 99: SurfCheck.
void declareSurfCheck(CmdParamList* list) {
    const char* g = "SurfCheck";
    // The kParamCount flag makes a negative number of replicates an error; treeNum below does not
    // have it.
    integer(g, "nreps", P | kParamCount, &surfChk.nreps, 100, nullptr, list);
    do_Seed_Parm(g, "seed", kParamSeed, P | X, &surfChk.seed, 0, nullptr, kNoHelp, list);
    integer(g, "treeNum", P, &surfChk.treeNum, 1, nullptr, list);
    yesNo(g, "brLens", P, &surfChk.brLens, false, nullptr, list);
    yesNo(g, "showparam", P, &surfChk.showparam, false, nullptr, list);
    // The buffer surfChk.file is the second one covered by the size assertion at the top, because
    // a long text option relies on a fixed buffer length.
    do_String_Parm("file", g, kParamLongText, Z, surfChk.file, nullptr, nullptr, "<foreign-filename>",
                   kNoHelp, list);
    real(g, "toler", P, &surfChk.toler, 1e-07, nullptr, list);
    includeCmdParamList(kListReplaceAppend, list);
}

// List 113: rate-heterogeneity families considered by model selection.
void declareRateVariants(CmdParamList* list) {
    // AutoModel and Autopartition both include this list, and its four flags live in autoMod.
    // Switching off gammaRates on one command therefore switches it off for the other, even though
    // Autopartition keeps its remaining options in autoPartOpt. The group name ModSel belongs to
    // neither command.
    const char* g = "ModSel";
    yesNo(g, "equalRates", P, &autoMod.equalRates, true, nullptr, list);
    yesNo(g, "invarSites", P, &autoMod.invarSites, true, nullptr, list);
    yesNo(g, "gammaRates", P, &autoMod.gammaRates, true, nullptr, list);
    yesNo(g, "IplusG", P, &autoMod.IplusG, true, nullptr, list);
}

// List 114: AutoModel.
void declareAutoModel(CmdParamList* list) {
    const char* g = "AutoModel";
    yesNo(g, "AIC", P, &autoMod.AIC, false, nullptr, list);
    yesNo(g, "AICc", P, &autoMod.AICc, true, nullptr, list);
    yesNo(g, "BIC", P, &autoMod.BIC, true, nullptr, list);
    yesNo(g, "DT", P, &autoMod.DT, false, nullptr, list);
    // Position 2 is j7, counting j3 as 0 and j5 as 1. The digits in the names have no part in the
    // stored value.
    enumeration(g, "modelset", kParamEnum, P, &autoMod.modelset, 2, nullptr, "j3\0j5\0j7\0j11\0", list);
    includeCmdParamList(kListRateVariants, list);
    enumeration(g, "stateFreq", kParamEnum, H, &autoMod.stateFreq, 0, nullptr, "estimate\0empirical\0", list);
    // This is an enumeration and not a switch: 0 is no, and 1 to 4 name a criterion. The factory
    // value 2 is AICc. The lset option of Autopartition is a plain yes/no setting, so the two
    // cannot be handled by the same test.
    enumeration(g, "lset", kParamEnumYesNo, P, &autoMod.lset, 2, nullptr, "no\0AIC\0AICc\0BIC\0DT\0", list);
    yesNo(g, "showModelScores", P, &autoMod.showModelScores, true, nullptr, list);
    yesNo(g, "showParamEst", P, &autoMod.showParamEst, false, nullptr, list);
    keptFxn("trees", g, 0, &gAutoModelTrees, nullptr, nullptr, list);
    yesNo(g, "penTopology", H, &autoMod.penTopology, false, nullptr, list);
}

// List 118: ClockChecker.
void declareClockChecker(CmdParamList* list) {
    const char* g = "ClockChecker";
    // Tree and partition are kept as text in gClockTrees and gClockPartition for the command to
    // read later. Nothing is looked up at this point, so a wrong name is not noticed by the
    // declaration.
    keptFxn("tree", g, 0, &gClockTrees, nullptr, nullptr, list);
    keptFxn("partition", g, X, &gClockPartition, nullptr, "<charpartition-name>", list);
    yesNo(g, "showPartition", P, &clkChkOpt.showPartition, true, nullptr, list);
    yesNo(g, "lrt", P, &clkChkOpt.lrt, true, nullptr, list);
    yesNo(g, "aic", P, &clkChkOpt.aic, false, nullptr, list);
    yesNo(g, "aicc", P, &clkChkOpt.aicc, false, nullptr, list);
    yesNo(g, "bic", P, &clkChkOpt.bic, false, nullptr, list);
    // One value covers both whether to exclude and by which test: 0 excludes nothing, 1 is LRT,
    // and 2 to 4 are AIC, AICc and BIC. The switches lrt, aic, aicc and bic above are separate
    // settings.
    enumeration(g, "exclude", kParamEnum, P, &clkChkOpt.exclude, 0, nullptr, "no\0LRT\0AIC\0AICc\0BIC\0",
                list);
    real(g, "lrtThreshold", P, &clkChkOpt.lrtThreshold, 0.05, nullptr, list);
    real(g, "xicThreshold", P, &clkChkOpt.xicThreshold, 2.0, nullptr, list);
    yesNo(g, "upgma", P | H, &clkChkOpt.upgma, false, nullptr, list);
    real(g, "minMissing", P, &clkChkOpt.minMissing, 0.25, nullptr, list);
}

// List 129: OrthoFilter.
void declareOrthoFilter(CmdParamList* list) {
    const char* g = "OrthoFilter";
    keptFxn("partition", g, X, &gOrthoPartition, nullptr, "<charpartition-name>", list);
    // The constraint is read by getConstrName into the shared conInfo, while the partition above
    // is only kept as text. The two options of this command therefore take different routes.
    do_Fxn_Parm("constraints", g, kParamFxn, X, &conInfo, getConstrName, nullptr, "<constraint-name>",
                kNoHelp, list);
    yesNo(g, "showPartition", P, &ofltOpt.showPartition, true, nullptr, list);
    yesNo(g, "upgma", P, &ofltOpt.upgma, true, nullptr, list);
    real(g, "minMissing", P, &ofltOpt.minMissing, 0.25, nullptr, list);
    integer(g, "maxParaRem", P, &ofltOpt.maxParaRem, 1, nullptr, list);
}

// List 134: Autopartition.
void declareAutopartition(CmdParamList* list) {
    const char* g = "AutoPart";
    keptFxn("partition", g, X, &gAutoPartPartition, nullptr, "<charpartition-name>", list);
    // The factory values of the next lines, read as positions, are greedy for method, BIC for
    // criterion and j7 for modelset. Inserting a name at the front of one of these lists would
    // change the meaning of its factory value and of stored settings.
    enumeration(g, "method", kParamEnum, P, &autoPartOpt.method, 1, nullptr, "allSchemes\0greedy\0", list);
    enumeration(g, "criterion", kParamEnum, P, &autoPartOpt.criterion, 2, nullptr, "AIC\0AICc\0BIC\0", list);
    // The first four names match the AutoModel list, so 0 to 3 mean the same set in both. GTR is
    // extra and stands last as 4; a new set added to only one list must not disturb that shared
    // numbering.
    enumeration(g, "modelset", kParamEnum, P, &autoPartOpt.modelset, 2, nullptr, "j3\0j5\0j7\0j11\0GTR\0",
                list);
    includeCmdParamList(kListRateVariants, list);
    yesNo(g, "lset", P, &autoPartOpt.lset, true, nullptr, list);
    // The factory choice is empirical (1), whereas AutoModel starts with estimate (0) for its
    // option of the same name. The two settings are stored separately.
    enumeration(g, "stateFreq", kParamEnum, P, &autoPartOpt.stateFreq, 1, nullptr, "estimate\0empirical\0",
                list);
    yesNo(g, "verbose", P, &autoPartOpt.verbose, false, nullptr, list);
    twoNames(g, "modSel", P, &autoPartOpt.modSel, 0, nullptr, "early\0late\0", list);
    enumeration(g, "showSchemes", kParamEnumYesNo, P, &autoPartOpt.showSchemes, 0, nullptr,
                "no\0yes\0suppressPtn\0", list);
    keptFxn("tree", g, 0, &gAutoPartTree, nullptr, "<tree-number>", list);
}

// List 140: the model name chosen in the LSet dialog.
void declareLSetDialogModelName(CmdParamList* list) {
    // Writes the same buffer as the model option of LSet, so a name chosen in the dialog and one
    // typed on the command end up in one place. This entry has no group, and its flags leave out
    // H.
    do_String_Parm("model", nullptr, kParamText, Z, ml.model, nullptr, nullptr, "<model-name>", kNoHelp,
                   list);
}

// List 155: PatFitTest.
void declarePatFitTest(CmdParamList* list) {
    const char* g = "PatFit";
    // Both values are stored in patfitOpt under their own group. maxsteps has neither an apply
    // function nor kParamCount, so this declaration sets no lower limit.
    yesNo(g, "pool", P, &patfitOpt.pool, true, nullptr, list);
    integer(g, "maxsteps", P, &patfitOpt.maxsteps, 3, nullptr, list);
}

} // namespace

// Adds one list to the caller's list; an id without a case adds nothing and gives no error. Some
// cases build a command from other lists through includeCmdParamList, so editing a shared list
// such as 89 or 113 changes more than one command.
void declareLikelihoodOptions(int listId, CmdParamList* list) {
    switch (listId) {
    case kListLSet: // LSet
        // The model name comes before the settings. It is included separately so that list 89
        // stays free of it and can be offered by LScores as well.
        includeCmdParamList(kListLSetModelName, list);
        includeCmdParamList(kListLikelihoodSettings, list);
        break;
    case kListLScores:
        declareLScores(list);
        break;
    case kListLScoresOneModel: // LScores with one model defined
        // The score options come first, then a heading under its own group, LScores_Old, then the
        // full likelihood settings. These bind to the same ml fields as on LSet, so giving one on
        // LScores changes the model settings themselves and not a temporary copy.
        includeCmdParamList(kListLScores, list);
        separator("For backward compatibility, the following 'LSet' options may also be specified on the "
                  "'LScores' command",
                  "LScores_Old", list);
        includeCmdParamList(kListLikelihoodSettings, list);
        break;
    case kListLSetModelName:
        declareLSetModelName(list);
        break;
    case kListLikelihoodSettings:
        declareLikelihoodSettings(list);
        break;
    case kListGammaPlot:
        declareGammaPlot(list);
        break;
    case kListSurfCheck:
        declareSurfCheck(list);
        break;
    case kListRateVariants:
        declareRateVariants(list);
        break;
    case kListAutoModel:
        declareAutoModel(list);
        break;
    case kListClockChecker:
        declareClockChecker(list);
        break;
    case kListOrthoFilter:
        declareOrthoFilter(list);
        break;
    case kListAutopartition:
        declareAutopartition(list);
        break;
    case kListLSetDialogModelName:
        declareLSetDialogModelName(list);
        break;
    case kListPatFitTest:
        declarePatFitTest(list);
        break;
    default:
        break;
    }
}
