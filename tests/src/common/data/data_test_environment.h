// The part of the program's start-up that the data tests need, shared by their
// fixtures: messages through the output engine, every option at its factory
// value, the parser, the output handed line by line to the test, an empty
// active data set in compact storage, and errorStop on.
#pragma once

#include "src/common/app/factory_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/data/data_block.h"
#include "src/common/data/data_info.h"
#include "src/common/data/matrix_reader.h"
#include "zek/base/memory.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

class DataTestEnvironment {
  public:
    // False when no active data set could be made.
    bool start(OutputLineSink sink) {
        savedPrintf_ = zek_printf;
        savedError_ = zek_errorMsg;
        savedWarning_ = zek_warningMsg;
        init_zek_io(myprintf, errorMsg, warningMsg); // every message reaches the sink
        installOptionDeclarations();
        zek_initializeCmdOptions();
        factorySettings(1);
        zek_initializeParser(1);
        resetOutputEngine();
        setOutputLineSink(sink);
        setAbortedStatus(0);
        if (activeDataInfo() == nullptr && allocEmptyActiveDataSet() != 0) return false;
        setDataStorageMode(1);
        clearMemoryErrorStatus();
        zek_io.errorStop = true;
        return true;
    }

    // Purges the data and puts the hooks back; call after closing the input.
    void stop() {
        purgeData(activeDataInfo(), false, false, false);
        releaseUserDistances();
        setOutputLineSink(nullptr);
        resetOutputEngine();
        setDataStorageMode(1);
        zek_printf = savedPrintf_;
        zek_errorMsg = savedError_;
        zek_warningMsg = savedWarning_;
    }

  private:
    ZekPrintfFxn savedPrintf_ = nullptr;
    ZekMsgFxn savedError_ = nullptr;
    ZekMsgFxn savedWarning_ = nullptr;
};
