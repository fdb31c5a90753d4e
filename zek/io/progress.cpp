/*
 * Tracks the progress of long operations in ProgData records and decides when the installed
 * drawing function is called. A record is set up by initProgress, advanced by setProgressValue or
 * incrementProgressValue, and closed by finishProgress, which puts back the long-operation status
 * saved at set-up. Each advance stores the value, lets maybeDraw decide on a redraw, and then
 * returns the answer of stopAnswer, which the computing loop must check. The value can be advanced
 * from several threads, but drawing is confined to the owner thread.
 */
#include "zek/io/progress.h"

#include <atomic>
#include <ctime>

#include "zek/base/memory.h"
#include "zek/io/user_activity.h"

namespace {

std::atomic<ProgressDrawFxn> gDrawFxn{nullptr};

// atomic_ref needs a non-const object, hence the cast, though the value is only read. Relaxed
// order suffices for a lone counter and says nothing about other fields.
int loadValue(const ProgData* r) {
    return std::atomic_ref<int>(const_cast<ProgData*>(r)->value).load(std::memory_order_relaxed);
}

// The 64-bit product avoids overflow for values above about two million. The result is cut, so
// 1239 of 10000 gives 123; maximum must not be zero.
int permilleOf(int value, int maximum) {
    return int(int64_t(value) * 1000 / maximum);
}

bool onOwnerThread(const ProgData* r) {
    return pthread_equal(r->owner, pthread_self()) != 0;
}

void callDrawFxn(ProgData* r, int value) {
    // Loaded once, so a concurrent setProgressDrawFxn cannot put null between the test and the
    // call.
    ProgressDrawFxn fxn = gDrawFxn.load();
    if (fxn == nullptr) return;
    // Recorded before the call, so the drawing function already finds the new value in the record.
    r->lastValueDrawn = value;
    if (r->maximum > 0) r->lastPermilleDrawn = permilleOf(value, r->maximum);
    fxn(r);
}

// Draws when the shown value changed by a tenth of a percent, when the
// maximum is reached, or while the meter waits to start.
void maybeDraw(ProgData* r, int value) {
    // The test of maximum guards the division in permilleOf. Calls from worker threads end here,
    // so the display moves on when the owner next advances the record.
    if (!r->windowShown || r->hidden || !r->hasBar || r->maximum <= 0 || !onOwnerThread(r)) return;
    if (gDrawFxn.load() == nullptr) return;
    // With a maximum of 10000, the values 1230 to 1239 all give 123 and cause one draw once the
    // meter has started.
    if (r->started && value != r->maximum && permilleOf(value, r->maximum) == r->lastPermilleDrawn) return;
    callDrawFxn(r, value);
}

// A stoppable record leaves the interrupt flag set, so later calls and other threads get the stop
// answer too.
int stopAnswer(ProgData* r) {
    if (getAbortedStatus() == 0) return kProgressGoOn;
    if (r->stoppable) return kProgressStop;
    setAbortedStatus(0);
    return kProgressGoOn;
}

void restartMeter(ProgData* r) {
    r->startTime = long(std::time(nullptr));
    r->started = false;
    r->finished = false;
    // No value from 0 up gives -1, so the first advance counts as a change.
    r->lastPermilleDrawn = -1;
    r->lastValueDrawn = -1;
}

} // namespace

ProgressDrawFxn setProgressDrawFxn(ProgressDrawFxn fxn) {
    return gDrawFxn.exchange(fxn);
}

ProgData* allocProgData() {
    return static_cast<ProgData*>(allocBlock(sizeof(ProgData)));
}

ProgData* deallocProgData(ProgData* record) {
    deallocBlock(record);
    return nullptr;
}

void clearProgressData(ProgData* record) {
    // Replaces the whole record without atomic access, so no other thread may be using it. The
    // last-drawn fields become 0 here, and restartMeter sets them to -1.
    if (record != nullptr) *record = ProgData{};
}

int initProgress(ProgData* record, int maximum, int flags, const char* title, bool show) {
    if (record == nullptr) return 1;
    clearProgressData(record);
    // Must be read before the status is set to -1 below, or finishProgress would restore -1. For
    // the same reason, finish an active record before setting it up again, and finish nested
    // records in reverse order.
    record->savedLongOpStatus = getLongOperationStatus();
    record->maximum = maximum;
    record->title = title;
    record->stoppable = (flags & kProgressNoStop) == 0;
    record->owner = pthread_self();
    record->active = true;
    setLongOperationStatus(-1);
    setAbortedStatus(0);
    restartMeter(record);
    if (show) {
        record->windowShown = true;
        record->visible = true;
        record->hasBar = true;
    }
    return 0;
}

ProgData* createProgressWindow(int maximum, int flags, const char* title) {
    ProgData* record = allocProgData();
    if (record != nullptr) initProgress(record, maximum, flags, title, true);
    return record;
}

int setProgressValue(ProgData* record, int value) {
    if (record == nullptr) return kProgressGoOn;
    std::atomic_ref<int>(record->value).store(value, std::memory_order_relaxed);
    maybeDraw(record, value);
    // Asked after drawing, so an interrupt raised while the meter is drawn is answered in this
    // same call.
    return stopAnswer(record);
}

int incrementProgressValue(ProgData* record) {
    if (record == nullptr) return kProgressGoOn;
    int value;
    if (record->isProtected)
        value = std::atomic_ref<int>(record->value).fetch_add(1, std::memory_order_relaxed) + 1;
    else
        value = ++record->value;
    maybeDraw(record, value);
    return stopAnswer(record);
}

void setProtectedProgressValue(ProgData* record) {
    if (record != nullptr) record->isProtected = true;
}

// Leaves the saved status, the active state, and the stoppable and protected settings alone, so
// finishProgress still works as set up by initProgress. The calling thread becomes the owner.
int resetProgressWindow(ProgData* record, int maximum, const char* title) {
    if (record == nullptr) return 0;
    std::atomic_ref<int>(record->value).store(0, std::memory_order_relaxed);
    record->maximum = maximum;
    if (title != nullptr) record->title = title;
    record->windowShown = true;
    record->visible = true;
    record->hidden = false;
    record->hasBar = true;
    record->owner = pthread_self();
    restartMeter(record);
    return 0;
}

void resetMaxProgressValue(ProgData* record, int maximum) {
    if (record == nullptr) return;
    record->maximum = maximum;
    // The old figure was measured against the old maximum: 500 of 1000 and 1000 of 2000 both give
    // 500, and without the reset the change would not be drawn.
    record->lastPermilleDrawn = -1;
    maybeDraw(record, loadValue(record));
}

void setNoProgress(ProgData* record) {
    if (record != nullptr) std::atomic_ref<int>(record->value).store(0, std::memory_order_relaxed);
}

void finishProgress(ProgData* record) {
    // The active flag lets destroyProgressWindow follow an earlier finishProgress without
    // restoring an outdated status a second time.
    if (record == nullptr || !record->active) return;
    record->active = false;
    record->windowShown = false;
    setLongOperationStatus(record->savedLongOpStatus);
}

ProgData* destroyProgressWindow(ProgData* record) {
    finishProgress(record);
    return deallocProgData(record);
}

// Stops the draws made through maybeDraw while the value keeps counting; resetProgressWindow shows
// the record again.
void hideProgressWindow(ProgData* record) {
    if (record != nullptr) record->hidden = true;
}

// Skips the tenth-of-a-percent test, so the drawing function is called even when the value has not
// changed.
void drawProgressBarContents(ProgData* record) {
    if (record == nullptr || !record->windowShown || !onOwnerThread(record)) return;
    callDrawFxn(record, loadValue(record));
}

int getProgressValue(const ProgData* record) {
    return record != nullptr ? loadValue(record) : 0;
}
int getMaxProgress(const ProgData* record) {
    return record != nullptr ? record->maximum : -1;
}
// A result of -1 also means that nothing has been drawn since the record was set up or reset.
int getLastProgressValueDrawn(const ProgData* record) {
    return record != nullptr ? record->lastValueDrawn : -1;
}
const char* getProgressTitle(const ProgData* record) {
    return record != nullptr ? record->title : nullptr;
}

void setProgressWnVisibility(ProgData* record, bool visible) {
    if (record != nullptr) record->visible = visible;
}
void setProgressHasText(ProgData* record, bool flag) {
    if (record != nullptr) record->hasText = flag;
}
// Without a bar, advancing the value draws nothing, though stop requests are still answered.
void setProgressHasBar(ProgData* record, bool flag) {
    if (record != nullptr) record->hasBar = flag;
}
void setProgressTextControl(ProgData* record, void* control) {
    if (record != nullptr) record->textControl = control;
}
void* getProgressStopButton(const ProgData* record) {
    return record != nullptr ? record->stopButton : nullptr;
}
void setProgressStopButton(ProgData* record, void* button) {
    if (record != nullptr) record->stopButton = button;
}
