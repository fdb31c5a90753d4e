// Test helper: a text held in memory made the active input, as the text of
// an executed file, so that readers can be run on it.
#pragma once

#include <cstdint>
#include <string>

#include "zek/io/aux_output.h"
#include "zek/io/stream.h"

class TextInput {
  public:
    TextInput() = default;
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;
    ~TextInput() { close(); }

    // Makes text the active input (after closing one opened before); false
    // when its buffer could not be made.
    bool open(const std::string& text, uint8_t lineEnding = kLineEndLF) {
        close();
        text_ = createResizText(0, false);
        if (text_ == nullptr) return false;
        if (!text.empty() && appendResizText(text_, text.data(), uint32_t(text.size())) != 0) return false;
        input_ = InputInfo{};
        input_.text = text_;
        input_.inMemory = true;
        input_.lineEnding = lineEnding;
        initInputStatus(&input_);
        opened_ = true;
        return true;
    }

    // Gives the active input back to the one before, and frees the text.
    void close() {
        if (opened_ && getActiveInput() == &input_) setActiveInput(input_.prevInput);
        opened_ = false;
        text_ = destroyResizText(text_);
    }

  private:
    InputInfo input_{};
    ResizText* text_ = nullptr;
    bool opened_ = false;
};
