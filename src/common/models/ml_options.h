// The apply functions of the LSet options and the option functions that read
// the compound values of the likelihood settings (numbers or words,
// parenthesised lists, named objects) into `ml` (ml_settings.h).
//
// Option functions follow the handler protocol of zek/cmd/cmd_options.h: a
// message (kParamMsg...), the option record and one argument.  Each reader
// reports its own errors (numbered as the messages below) and returns 1, so
// the command language restores every option and fails the command.
#pragma once

#include <cstddef>
#include <cstdint>

struct CmdParam;

// The parameters whose "Previous" button the likelihood settings dialog
// used, the field still showing the estimate: their command equivalent says
// "previous" (and takes the estimate at full precision) instead of the
// digits shown.  Cleared by the dialog when it opens and closes.
struct MLPreviousChosen {
    bool tratio, rmatrix, baseFreq, pinvar, shape;
};
extern MLPreviousChosen mlPreviousChosen;

// ---- apply functions (0 go on, 1 refuse the command) ------------------------
int checkNGammaCat(CmdParam* param); // `ncat` must be above 1 (error 826)
// Range checks of numeric options: an integer that may not be negative
// (maxPass; scoreDigits and nthreads, whose 0 is "auto"), a real that must be
// above 0 (the tolerances, maxBrlen) or may not be negative (clRescale).
int checkNotNegativeInt(CmdParam* param);
int checkPositiveReal(CmdParam* param);
int checkNotNegativeReal(CmdParam* param);

// ---- option functions ------------------------------------------------------
int getTratio(int message, CmdParam* param, void* arg);            // tratio
int getShape(int message, CmdParam* param, void* arg);             // shape
int getLikePinv(int message, CmdParam* param, void* arg);          // pinvar
int getBranchLenScaler(int message, CmdParam* param, void* arg);   // gRateScale
int getSiteRates(int message, CmdParam* param, void* arg);         // siteRates
int getModelRates(int message, CmdParam* param, void* arg);        // modelRates
int readBaseFreqs(int message, CmdParam* param, void* arg);        // baseFreq
int readAAFreqs(int message, CmdParam* param, void* arg);          // aaFreq
int readKstateFreqs(int message, CmdParam* param, void* arg);      // genFreq
int readRmatrixDna(int message, CmdParam* param, void* arg);       // rmatrix
int readRmatrixAA(int message, CmdParam* param, void* arg);        // aaRMatrix
int readRmatrixKst(int message, CmdParam* param, void* arg);       // genRmatrix
int readSubstClassDna(int message, CmdParam* param, void* arg);    // rclass
int readSubstClassKst(int message, CmdParam* param, void* arg);    // genRclass
int getMLBranchLenMethod(int message, CmdParam* param, void* arg); // initBrLen
int getApproxLim(int message, CmdParam* param, void* arg);         // approxLim
int getModPtnName(int message, CmdParam* param, void* arg);        // mpartition
int readUseBeagleOpt(int message, CmdParam* param, void* arg);     // useBeagle

// The value-syntax text of `aaRMatrix`: the user list, estimate, previous and
// every predefined matrix name.
const char* aaRMatrixSyntax();

// The class vector of the pairs of 4 states (nucleotide) or of the active
// data's states: one letter per pair, 'a' + class or '0' for -1.  With spacing
// "( a b ... )", else "'(ab...)'".  Pieces are appended only while they fit.
// Returns buffer.
char* makeSubstClassStr(const int32_t* classes, bool nucleotide, bool spacing, char* buffer, size_t size);
