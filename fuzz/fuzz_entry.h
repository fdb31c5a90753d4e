// The in-process driver shared by the fuzz targets and by the replay of their
// saved inputs: the program started once without a console, each input run
// as the text of an executed file, and what an input can change put back
// before the next one, so that every input behaves as it would alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn_fuzz {

// Starts the program once; later calls return the first result.  HOME, and
// the working folder while an input runs, is a fresh scratch folder emptied
// after every input; standard input reads empty
// lines, so every question takes its default answer (default mode is on);
// output lines are hashed, not shown, unless VORN_FUZZ_SHOW_OUTPUT is set;
// the Python interpreter cannot start; Quit and CheckVersion only skip their
// statement; and while an input runs the fence of sandbox.h is up.  With the
// fuzzer's arguments (LLVMFuzzerInitialize's, which the fuzzer parses after
// that call), its -artifact_prefix and -exact_artifact_path become absolute
// (the start folder when no prefix is given) and pass the fence.  0 on
// success.
int initialize(int* argc = nullptr, char*** argv = nullptr);

// The command target: text is the whole of an executed file.  Returns the
// command loop's result.
int runCommandInput(const uint8_t* data, size_t size);

// The block target: data[0] chooses a block reader (see kBlockStarts in
// fuzz_entry.cpp) whose BEGIN line, after a valid data set where the block
// needs one, comes before the rest of data; when a data set is then active,
// a few commands that walk it run after the file.  Returns the command loop's
// result on the input's file.
int runBlockInput(const uint8_t* data, size_t size);

// The import target: data[0] chooses the foreign format (its value modulo
// 10, in the order of ToNEXUS's format option), the data type (bits 4-6,
// modulo 5) and interleaving (bit 7); the rest is the foreign file, which the
// format's reader converts.  A successful conversion is then executed, and
// when it gives a data set that set is exported in every format.  Returns 0
// when the reader succeeded.
int runImportInput(const uint8_t* data, size_t size);

// The trees target: data[0] chooses how the rest is read: as the body of a
// TREES block of an executed file after a TAXA block (0) or without one, the
// taxa then coming from the tip labels (1); or as a tree file read into two
// trees in memory, bare descriptions (2) or TREES-block statements (3), with
// the keep mode chosen by bits 2-4 (modulo 6), further TREES blocks read
// with bit 6 and duplicates eliminated with bit 7.  The trees read are then
// written in every format, rooted, derooted and represented as a matrix.
// Returns the read's result.
int runTreesInput(const uint8_t* data, size_t size);

// Hash of the output lines of the last input, with digits left out (times and
// dates may differ between runs of the same input).
uint64_t lastOutputHash();

// The work an input may ask for is bounded, so that only a real hang outlasts
// the fuzzer's timeout: counts of replicates and searches above a small
// ceiling are taken as the ceiling (always; see kWorkCeilings), and an input
// that runs longer than its budget (5 s unless set; 0 for none) is
// interrupted as by Ctrl-C, again and again until it ends.  The budget
// depends on the machine's speed, so a replay that compares two runs of an
// input sets none.
void setInputBudget(double seconds);

} // namespace vorn_fuzz
