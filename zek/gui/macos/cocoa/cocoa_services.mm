#import <AppKit/AppKit.h>

#include "zek/gui/macos/cocoa/cocoa_services.h"
#include "zek/io/user_activity.h"

static bool gCocoaLoaded = false;
static NSAutoreleasePool* gPrimaryPool = nil;

int initCarbonCocoa()
{
    if (gCocoaLoaded)
        return 0;
    gPrimaryPool = [[NSAutoreleasePool alloc] init];
    if ([NSApplication sharedApplication] == nil) {
        [gPrimaryPool release];
        gPrimaryPool = nil;
        return 1;
    }
    gCocoaLoaded = true;
    return 0;
}

void drainPrimaryAutoreleasePool()
{
    [gPrimaryPool release];
    gPrimaryPool = nil;
}

void bounceDockIcon(bool informational)
{
    [NSApp requestUserAttention:informational ? NSInformationalRequest : NSCriticalRequest];
}

void makeMeFrontmost()
{
    [NSApp activateIgnoringOtherApps:YES];
}

void* createNSCursor(const char* imageName, int hotSpotX, int hotSpotY)
{
    NSString* name = [NSString stringWithUTF8String:imageName != nullptr ? imageName : ""];
    NSImage* image = name != nil ? [NSImage imageNamed:name] : nil;
    if (image == nil)
        return nullptr;
    return [[NSCursor alloc] initWithImage:image hotSpot:NSMakePoint((CGFloat)hotSpotX, (CGFloat)hotSpotY)];
}

void setCocoaCursor(void* cursor)
{
    [(NSCursor*)cursor set];
}

// Sets a silently pre-played sound back to full volume when it ends.
@interface PreflightDelegate : NSObject
- (void)sound:(NSSound*)sound didFinishPlaying:(BOOL)finished;
@end

@implementation PreflightDelegate
- (void)sound:(NSSound*)sound didFinishPlaying:(BOOL)finished
{
    (void)finished;
    [sound setVolume:1.0];
    [sound setDelegate:nil];
}
@end

static NSSound* namedSound(const char* soundName)
{
    NSString* name = soundName != nullptr ? [NSString stringWithUTF8String:soundName] : nil;
    return name != nil ? [NSSound soundNamed:name] : nil;
}

int playCocoaSound(const char* soundName)
{
    NSSound* sound = namedSound(soundName);
    if (sound == nil) {
        NSBeep();
        return 0;
    }
    return [sound play] ? 1 : 0;
}

void preflightCocoaSound(const char* soundName)
{
    NSSound* sound = namedSound(soundName);
    if (sound == nil)
        return;
    // A sound does not keep its delegate alive, and the silent play may end
    // after the current pool is drained: the delegate has no state, so one
    // that lives for the run serves every sound.
    static PreflightDelegate* delegate = [[PreflightDelegate alloc] init];
    [sound setDelegate:delegate];
    [sound setVolume:0.0];
    [sound play];
}

static bool isCancelKey(NSEvent* event)
{
    if ([event type] != NSKeyDown)
        return false;
    NSString* chars = [event charactersIgnoringModifiers];
    if ([chars length] != 1)
        return false;
    unichar c = [chars characterAtIndex:0];
    return c == 0x1b || (c == '.' && ([event modifierFlags] & NSCommandKeyMask) != 0);
}

bool modalAbortRequested()
{
    for (;;) {
        NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
        NSEvent* event = [NSApp nextEventMatchingMask:NSAnyEventMask
                                            untilDate:[NSDate dateWithTimeIntervalSinceNow:0.001]
                                               inMode:NSDefaultRunLoopMode
                                              dequeue:YES];
        bool got = event != nil;
        if (got && isCancelKey(event))
            setAbortedStatus(1);
        [pool release];
        if (!got)
            break;
    }
    return getAbortedStatus() != 0;
}

bool fontExists(const char* name)
{
    if (name == nullptr || name[0] == '\0') return false;
    NSString* string = [NSString stringWithUTF8String:name];
    if (string == nil) return false;
    if ([NSFont fontWithName:string size:12] != nil) return true;
    return [[[NSFontManager sharedFontManager] availableFontFamilies] containsObject:string];
}
