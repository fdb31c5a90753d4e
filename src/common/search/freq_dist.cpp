/*
 * Collects numbers into a distribution, prints it as rows of text bars, and separately keeps a
 * list of distinct scores with their counts. A creator allocates the arrays for its kind,
 * updateFreqDistData fills them, and showFreqDist stores the title and flag in the struct before
 * running fdOutputProc through the output thread. That pass computes the moments and builds one
 * set of rows, which serves both the data file and the printed bars. The file is written when
 * fdopt.saveToFile is set and fdopt.stream is already open, so it has to be opened before the
 * output runs.
 */
#include "src/common/search/freq_dist.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "src/common/trees/tree_scores.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/memory.h"
#include "zek/base/strings.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

// Starting limits that std::min and std::max replace with the first ordinary value; fdOutputProc
// also reads an unchanged min as an empty distribution.
constexpr double kEmptyMin = 1e37;
constexpr double kEmptyMax = -1e37;
constexpr uint32_t kValueGrowth = 1000;

// The length snprintf reports includes a minus sign, so -12 gives 3, which is what column widths
// need.
int numDigits(int64_t v) {
    char buf[32];
    return std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
}

// Sets just the two limits; the code relies on allocBlock to deliver n, the flags and the array
// pointers as zero.
FreqDist* newDist() {
    auto* fd = static_cast<FreqDist*>(allocBlock(sizeof(FreqDist)));
    if (fd == nullptr) return nullptr;
    fd->min = kEmptyMin;
    fd->max = kEmptyMax;
    return fd;
}

// Also used on half-built distributions, whose missing arrays are still null. Returning null lets
// a creator free and report failure in one statement.
FreqDist* freeDist(FreqDist* fd) {
    if (fd == nullptr) return nullptr;
    deallocBlock(fd->counts);
    deallocBlock(fd->classCounts);
    deallocBlock(fd->values);
    deallocBlock(fd);
    return nullptr;
}

// Allocates counts for lowest..highest; false on memory failure or an empty range.
bool allocValueCounts(FreqDist* fd, int32_t lowest, int32_t highest) {
    if (highest < lowest) return false;
    // Computed in 64 bits because a wide range, or the + 1, could overflow int32_t. The limit
    // below keeps the byte size of the array within 32 bits.
    const int64_t span = int64_t(highest) - lowest + 1;
    if (span > int64_t(UINT32_MAX / sizeof(int32_t))) return false;
    fd->lowest = lowest;
    fd->highest = highest;
    fd->counts = static_cast<int32_t*>(allocArray(sizeof(int32_t), uint32_t(span)));
    return fd->counts != nullptr;
}

// One printed row: its label (histograms) or value (bar chart) and its count.
struct FdRow {
    std::string label;
    int64_t value;
    int64_t count;
    double lower; // histograms: the class bounds written to the data file
    double upper;
};

// Uses up fdopt.stream: it is closed after a good write and abandoned after a failed one. Returns
// 0 when written, else 2 if the user aborted and 1 otherwise.
int writeDataFile(const FreqDist* fd, const std::vector<FdRow>& rows, int decimals) {
    Stream* s = fdopt.stream;
    char shown[1024];
    // The name is copied first because the messages below need it after the stream has been closed
    // or abandoned.
    strcpy_n(shown, streamPathnameForDisplay(s, 255), sizeof shown);
    // Cleared so that a nonzero errno after a failure belongs to this write; if it is still 0, the
    // general code -1 is reported.
    errno = 0;
    bool failed = false;
    for (const FdRow& row : rows) {
        int r;
        if (fd->barChart) {
            r = std::fprintf(s->file, "%lld\t%lld\n", static_cast<long long>(row.value),
                             static_cast<long long>(row.count));
        } else {
            // The bounds are formatted and printed one after the other, so two results of
            // fltScoreToStr are not needed at the same time.
            std::string lower = fltScoreToStr(row.lower, 0, decimals);
            r = std::fprintf(s->file, "%s\t", lower.c_str());
            if (r >= 0)
                r = std::fprintf(s->file, "%s\t%lld\n", fltScoreToStr(row.upper, 0, decimals),
                                 static_cast<long long>(row.count));
        }
        if (r < 0) {
            failed = true;
            break;
        }
    }
    // Buffered output may fail only when it is flushed, so the rows count as written after this
    // succeeds.
    if (!failed && std::fflush(s->file) != 0) failed = true;
    if (failed) {
        // Saved before abandonStream, whose own calls could change errno.
        const int err = errno;
        abandonStream(&fdopt.stream, 0);
        showFileError(err != 0 ? fileErrorCodeFromErrno(err) : -1, shown);
        return getAbortedStatus() != 0 ? 2 : 1;
    }
    if (closeStream(&fdopt.stream) != 0) return getAbortedStatus() != 0 ? 2 : 1;
    myprintf("\nFrequency distribution of tree scores written to file: %s\n", shown);
    return 0;
}

void printBoxLine(const std::string& line) {
    const bool translating = setOutputTranslation(true);
    myprintf("%s\n", line.c_str());
    setOutputTranslation(translating);
}

} // namespace

// With keepValues, capacity sizes the value list and lowest and highest are ignored; otherwise the
// range sizes counts and capacity is ignored. The class array is allocated here in both cases, so
// fdOutputProc can fill it without allocating. Any failed allocation frees the rest and gives
// null.
FreqDist* createHistogram(uint32_t capacity, bool keepValues, int32_t lowest, int32_t highest,
                          int32_t classes) {
    if (classes < 1) classes = 1;
    FreqDist* fd = newDist();
    if (fd == nullptr) return nullptr;
    fd->keepValues = keepValues;
    fd->classes = classes;
    if (keepValues) {
        fd->capacity = std::max<uint32_t>(capacity, 1);
        fd->values = static_cast<double*>(allocArray(sizeof(double), fd->capacity));
        fd->counts = static_cast<int32_t*>(allocArray(sizeof(int32_t), uint32_t(classes)));
        if (fd->values == nullptr || fd->counts == nullptr) return freeDist(fd);
    } else {
        fd->classCounts = static_cast<int32_t*>(allocArray(sizeof(int32_t), uint32_t(classes)));
        if (fd->classCounts == nullptr || !allocValueCounts(fd, lowest, highest)) return freeDist(fd);
    }
    return fd;
}

FreqDist* createBarChart(int32_t lowest, int32_t highest) {
    FreqDist* fd = newDist();
    if (fd == nullptr) return nullptr;
    fd->barChart = true;
    if (!allocValueCounts(fd, lowest, highest)) return freeDist(fd);
    return fd;
}

FreqDist* destroyHistogram(FreqDist* fd) {
    return freeDist(fd);
}

FreqDist* destroyBarChart(FreqDist* fd) {
    return freeDist(fd);
}

// Returns 1 only when the value list cannot grow. A null distribution, a NaN, an invalid score or
// an integer outside the range is skipped with 0, so callers cannot tell a skipped value from a
// counted one.
int updateFreqDistData(FreqDist* fd, double x) {
    if (fd == nullptr || std::isnan(x) || !isScoreValid(x)) return 0;
    if (fd->keepValues) {
        if (fd->n == fd->capacity) {
            // Keeps the byte size of the enlarged array within 32 bits.
            if (fd->capacity > UINT32_MAX / sizeof(double) - kValueGrowth) return 1;
            void* block = fd->values;
            if (reallocArray(&block, fd->capacity + kValueGrowth, sizeof(double), fd->capacity) != 0)
                return 1;
            fd->values = static_cast<double*>(block);
            fd->capacity += kValueGrowth;
        }
        fd->values[fd->n] = x;
    } else {
        // The producer sizes the range; a value outside it is not counted
        // rather than written past the array.
        const double v = std::floor(x + 0.5);
        // Halves round up: 2.5 is counted as 3 and -2.5 as -2. Leaving here also keeps n, min and
        // max free of the rejected value.
        if (v < fd->lowest || v > fd->highest) return 0;
        fd->counts[int64_t(v) - fd->lowest]++;
    }
    fd->n++;
    // The limits keep the unrounded value; fdOutputProc rounds them the same way before using them
    // as indexes.
    fd->min = std::min(fd->min, x);
    fd->max = std::max(fd->max, x);
    return 0;
}

uint32_t getFreqDistN(const FreqDist* fd) {
    return fd == nullptr ? 0 : fd->n;
}

// Sorts indexes and leaves the values in place: 5, 2, 9 gives 1, 0, 2, and equal values stay in
// the order added. A supplied index needs room for n entries; with null an array is allocated,
// which the caller then has to free.
uint32_t* sortFreqDistValues(const FreqDist* fd, uint32_t* index) {
    if (fd == nullptr || !fd->keepValues) return nullptr;
    if (index == nullptr) {
        index = static_cast<uint32_t*>(allocArray(sizeof(uint32_t), std::max<uint32_t>(fd->n, 1)));
        if (index == nullptr) return nullptr;
    }
    for (uint32_t i = 0; i < fd->n; i++)
        index[i] = i;
    const double* v = fd->values;
    std::stable_sort(index, index + fd->n, [v](uint32_t a, uint32_t b) { return v[a] < v[b]; });
    return index;
}

static int32_t fdOutputThread(void* arg) {
    return fdOutputProc(static_cast<FreqDist*>(arg));
}

// Only the title pointer is stored, so the text must stay valid until the output has finished.
int showFreqDist(FreqDist* fd, const char* title, bool showStats) {
    if (fd == nullptr) return 0;
    fd->title = const_cast<char*>(title);
    fd->showStats = showStats;
    return runOutputThread(fdOutputThread, fd);
}

void drawFDTopBotLine(int indent, int length, unsigned char corner) {
    // A negative indent is raised to 0 before the unsigned conversion, which would otherwise ask
    // for a huge string.
    std::string line(size_t(std::max(indent, 0) + 1), ' ');
    line += char(corner);
    if (length > 1) line.append(size_t(length - 1), char(kDrawHorzLine));
    printBoxLine(line);
}

// Returns 0 when printed or empty, 1 on a file error and 2 on an abort. Every exit after the
// status text is pushed has to pop it.
int fdOutputProc(FreqDist* fd) {
    if (fd == nullptr || fd->min == kEmptyMin || fd->n == 0) return 0;
    pushStatusText(false, "Preparing frequency distribution...");
    const int decimals = std::max(nDecimalsForCriterion(4, fd->max, 0), 3);
    const double n = fd->n;
    double mean = 0, m2 = 0, m3 = 0, m4 = 0;
    std::vector<FdRow> rows;
    const bool integer = !fd->keepValues;
    // Integer kinds run over the counted values lo..hi.
    const int64_t lo = integer ? std::max<int64_t>(int64_t(std::floor(fd->min + 0.5)), fd->lowest) : 0;
    // With limits 3.2 and 7.6 the loops run over 3..8, and the clamp keeps the index inside
    // counts.
    const int64_t hi = integer ? std::min<int64_t>(int64_t(std::floor(fd->max + 0.5)), fd->highest) : 0;
    if (integer) {
        int64_t largest = 0;
        double sum = 0;
        for (int64_t v = lo; v <= hi; v++) {
            const int64_t c = fd->counts[v - fd->lowest];
            largest = std::max(largest, c);
            sum += double(v) * double(c);
        }
        // Leaves before the bar scaling below would divide by a largest count of 0.
        if (largest == 0) {
            popStatusText();
            return 0;
        }
        // The central moments need the finished mean, hence a second pass. m2, m3 and m4 stay
        // plain sums until the statistics line divides them by n.
        mean = sum / n;
        for (int64_t v = lo; v <= hi; v++) {
            const double c = fd->counts[v - fd->lowest];
            const double dv = double(v) - mean;
            m2 += c * dv * dv;
            m3 += c * dv * dv * dv;
            m4 += c * dv * dv * dv * dv;
        }
    } else {
        double sum = 0;
        for (uint32_t i = 0; i < fd->n; i++)
            sum += fd->values[i];
        mean = sum / n;
        for (uint32_t i = 0; i < fd->n; i++) {
            const double dv = fd->values[i] - mean;
            m2 += dv * dv;
            m3 += dv * dv * dv;
            m4 += dv * dv * dv * dv;
        }
    }

    if (fd->barChart) {
        for (int64_t v = lo; v <= hi; v++)
            rows.push_back({std::string(), v, fd->counts[v - fd->lowest], 0, 0});
    } else {
        // Class j covers [min - w/2 + j*w, min + w/2 + j*w): the first class
        // is centred on the minimum and the last on the maximum.
        const double bottom = integer ? double(lo) : fd->min;
        const double top = integer ? double(hi) : fd->max;
        const int32_t k = top > bottom ? std::max(fd->classes, 1) : 1;
        // For values from 10 to 20 in 6 classes w is 10 / 5 = 2, with centres 10, 12 up to 20. The
        // value 13 gives floor((13 - 9) / 2) = 2, the class centred on 14. When all values are
        // equal, k is 1 and w is 0, and classOf puts everything in class 0.
        const double w = k > 1 ? (top - bottom) / double(k - 1) : 0.0;
        std::vector<int64_t> classCount(size_t(k), 0);
        auto classOf = [&](double v) {
            if (w <= 0) return int64_t(0);
            const int64_t j = int64_t(std::floor((v - (bottom - w / 2)) / w));
            return std::clamp<int64_t>(j, 0, k - 1);
        };
        if (integer) {
            for (int64_t v = lo; v <= hi; v++)
                classCount[size_t(classOf(double(v)))] += fd->counts[v - fd->lowest];
            for (int32_t j = 0; j < k; j++)
                fd->classCounts[j] = int32_t(classCount[size_t(j)]);
        } else {
            for (uint32_t i = 0; i < fd->n; i++)
                classCount[size_t(classOf(fd->values[i]))]++;
            for (int32_t j = 0; j < k; j++)
                fd->counts[j] = int32_t(classCount[size_t(j)]);
        }
        for (int32_t j = 0; j < k; j++) {
            const double centre = bottom + j * w;
            rows.push_back({fltScoreToStr(centre, 0, decimals), 0, classCount[size_t(j)], centre - w / 2,
                            centre + w / 2});
        }
    }

    int64_t largest = 0;
    for (const FdRow& row : rows)
        largest = std::max(largest, row.count);
    int labelWidth = fd->barChart ? numDigits(hi) : int(std::strlen(fltScoreToStr(fd->max, 0, decimals)));
    // A negative first value may be wider than the last one.
    for (const FdRow& row : rows)
        labelWidth = std::max(labelWidth, fd->barChart ? numDigits(row.value) : int(row.label.size()));
    const int countWidth = numDigits(largest) + 2;
    const int lineLength = getOutputLineLength();
    const int frame = lineLength - labelWidth - countWidth - 2;
    // A full row exactly fills the line. At 80 columns, with labels 5 wide and a largest count of
    // 120, countWidth is 5 and barRoom 67: 5 + 2 + 67 + 1 + 5 = 80. The frame is one longer
    // because its length includes the corner.
    const int barRoom = std::max(lineLength - labelWidth - countWidth - 3, 1);

    popStatusText();
    pushStatusText(false, "Outputting frequency distribution...");
    if (fdopt.saveToFile && fdopt.stream != nullptr) {
        // The file is written before the title, so a write error ends the output without a partly
        // printed histogram.
        if (const int r = writeDataFile(fd, rows, decimals); r != 0) {
            popStatusText();
            return r;
        }
    }
    if (fd->title != nullptr) myprintf("%s\n\n", fd->title);
    if (fd->showStats && fd->n > 0) {
        // Variance divides by n, not n - 1. The values 1, 2, 3 give s2 = 0.667 and g2 = 2 / (3 *
        // 0.444) - 3 = -1.5. Near-zero variance omits g1 and g2, which divide by it.
        const double s2 = m2 / n;
        const double sd = std::sqrt(s2);
        if (s2 > 1e-10)
            myprintf("%*smean=%f sd=%f g1=%f g2=%f\n", labelWidth + 2, " ", mean, sd, m3 / (sd * n * s2),
                     m4 / (n * s2 * s2) - 3);
        else
            myprintf("%*smean=%f sd=%f\n", labelWidth + 2, " ", mean, sd);
    }
    drawFDTopBotLine(labelWidth, frame, kDrawUpperLeft);
    for (const FdRow& row : rows) {
        if (getAbortedStatus() != 0) {
            popStatusText();
            return 2;
        }
        char head[128];
        if (fd->barChart)
            std::snprintf(head, sizeof head, "%*lld %c", labelWidth, static_cast<long long>(row.value),
                          char(kDrawVertLine));
        else
            std::snprintf(head, sizeof head, "%*s %c", labelWidth, row.label.c_str(), char(kDrawVertLine));
        std::string line = head;
        // The largest count fills barRoom and the others scale to it: 30 of 120 with room for 67
        // gives 17 cells. A small count may round to no cells, but its number is still printed.
        const auto cells = int64_t(std::floor(double(row.count) * barRoom / double(largest) + 0.5));
        line.append(size_t(cells), char(kDrawFilledCircle));
        char tail[32];
        std::snprintf(tail, sizeof tail, " (%lld)", static_cast<long long>(row.count));
        line += tail;
        printBoxLine(line);
    }
    drawFDTopBotLine(labelWidth, frame, kDrawLowerLeft);
    popStatusText();
    return getAbortedStatus() != 0 ? 2 : 0;
}

int openFreqDistFile(int replace) {
    // The default is stored in fdopt itself, so later calls see it as the chosen name.
    if (fdopt.fdFile[0] == '\0') copyPathname(kDefaultFDistFilename, fdopt.fdFile);
    return openSafeOutputStream(fdopt.fdFile, replace, false, &fdopt.stream);
}

int closeFreqDistFile() {
    if (fdopt.stream == nullptr) return 0;
    return closeStream(&fdopt.stream);
}

const char* getDefaultFreqDistFilename() {
    return kDefaultFDistFilename;
}

int initFreqDistFilename(char* copy) {
    if (fdopt.fdFile[0] == '\0') copyPathname(kDefaultFDistFilename, fdopt.fdFile);
    if (copy != nullptr) copyPathname(fdopt.fdFile, copy);
    return 0;
}

ScoreDistrib* createScoreDistrib(uint32_t n) {
    auto* sd = static_cast<ScoreDistrib*>(allocBlock(sizeof(ScoreDistrib)));
    if (sd == nullptr) return nullptr;
    sd->capacity = std::max<uint32_t>(n, 1);
    sd->scores = static_cast<double*>(allocArray(sizeof(double), sd->capacity));
    sd->counts = static_cast<uint32_t*>(allocArray(sizeof(uint32_t), sd->capacity));
    if (sd->scores == nullptr || sd->counts == nullptr) {
        destroyScoreDistrib(sd);
        return nullptr;
    }
    return sd;
}

int destroyScoreDistrib(ScoreDistrib* sd) {
    if (sd == nullptr) return 0;
    deallocBlock(sd->scores);
    deallocBlock(sd->counts);
    deallocBlock(sd);
    return 0;
}

// Searches before testing for room, so a full list still counts repeats of scores it holds. Scores
// that compare equal share the value stored first.
int addScoreToDistrib(ScoreDistrib* sd, double score) {
    for (uint32_t i = 0; i < sd->n; i++)
        if (gCompareScoresFxn(score, sd->scores[i]) == 0) {
            sd->counts[i]++;
            return 0;
        }
    // The creator sizes the list; a score beyond it is refused rather than
    // written past the arrays.
    if (sd->n == sd->capacity) return 1;
    sd->scores[sd->n] = score;
    sd->counts[sd->n] = 1;
    sd->n++;
    return 0;
}

static void sortScoreDistribWithScratch(ScoreDistrib* sd);

int sortScoreDistrib(ScoreDistrib* sd) {
    if (sd == nullptr || sd->n < 2) return 0;
    try {
        sortScoreDistribWithScratch(sd);
    } catch (const std::bad_alloc&) {
        noteMemoryFailure();
        return 1;
    }
    return 0;
}

// All scratch vectors are allocated before the arrays are overwritten, so running out of memory
// leaves the distribution as it was. Scores 7, 3, 5 with counts 2, 1, 4 give the order 1, 2, 0 and
// become 3, 5, 7 with counts 1, 4, 2.
void sortScoreDistribWithScratch(ScoreDistrib* sd) {
    std::vector<uint32_t> order(sd->n);
    for (uint32_t i = 0; i < sd->n; i++)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [sd](uint32_t a, uint32_t b) { return sd->scores[a] < sd->scores[b]; });
    std::vector<double> scores(sd->n);
    std::vector<uint32_t> counts(sd->n);
    for (uint32_t i = 0; i < sd->n; i++) {
        scores[i] = sd->scores[order[i]];
        counts[i] = sd->counts[order[i]];
    }
    std::copy(scores.begin(), scores.end(), sd->scores);
    std::copy(counts.begin(), counts.end(), sd->counts);
}
