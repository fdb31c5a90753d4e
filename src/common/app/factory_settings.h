// Factory settings of all options, and the apply functions and the handler
// that the declarations of several commands share.
//
// An apply function runs for every option of its list each time the list's
// options have been read (and after factory settings outside start-up).  It
// sees the new value in the option's variable and the value from before the
// command line in the record's savedValue.  0 accepts; a function that
// rejects reports its error and returns 1, and the option mechanism then
// restores all of the list's values.
#pragma once

struct CmdParam;

// Sets every option of list 0 to its factory value.  At start-up (low byte of
// atStartup set) the apply functions are skipped, a list that cannot be built
// ends the program (exit status 8) and the optimality criterion is always
// re-initialised; otherwise the apply functions run in list order and the
// criterion is re-initialised only when it changed.
void factorySettings(int atStartup);
// What Factory says once every option is at its factory value.
inline constexpr char kFactorySettingsMsg[] = "\nAll options have been set to factory defaults.\n";

// For commands whose output file is optional: when buffer is empty and a
// default is given, copies the default into it.  True when buffer was not
// empty on entry.
bool checkOptionalFileSave(char* buffer, const char* defaultName);

// When the value changed: forgets the last optimised tree and the likelihood
// distances computed for the old settings.
int forceReopt(CmdParam* param);
// When the value changed: requests full data preparation for parsimony.
int forceFullRepack(CmdParam* param);
// DSet gamma shape: a changed value must be above 0 (error 805) and at most
// 500 (error 806); on an error the old value is put back.
int checkGammaShapeValue(CmdParam* param);
// DSet `pInvar`: must be at least 0 and below 1 (error 818; the old value is
// put back).
int checkPinvarValue(CmdParam* param);
// Retired `save` options: while a command runs, yes prints a note and is set
// back to no.
int saveGone(CmdParam* param);
// Handler of the retired `ignore` option: any value is error 346.
int ignoreNowObsolete(int message, CmdParam* param, void* arg);
// Set `pause` (console paging): hands a changed mode to the console pager.
int pauseModeChanged(CmdParam* param);

// Limits of the values the checks above accept.
constexpr double kMaxGammaShape = 500.0;
