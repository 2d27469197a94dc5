// The windowed mode and its main loop, driven through the headless window system as a user
// would: clicks, drags, pointer moves and keys on a virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/fixtures/app/program.h"

namespace {

using namespace fixture;

const int handId = 32649;
const int arrowId = 32512;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

class WindowedTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        resources.Install();
    }
    void TearDown() override { ResetProgramState(); }

    // Runs the program, in windowed mode, to its end. After every pass (at its wait) the hook records what
    // the pass left; a guard destroys the window should the script fail to end the run.
    int Run(DWORD limit = 60000) {
        HeadlessOnSleep([this, limit](DWORD now) {
            PassRecord record;
            record.end = now;
            record.windowExists = IsWindow(mainWindow) != FALSE;
            record.tuneIndex = currentTuneIndex;
            record.cursorId = HeadlessCursorId(HeadlessCurrentCursor());
            passes.push_back(record);
            if (afterPass) {
                afterPass(now);
            }
            if (now >= limit && IsWindow(mainWindow)) {
                guardFired = true;
                DestroyWindow(mainWindow);
            }
        });
        // Through the program's entry, as a start without "-rip" takes it.
        HeadlessSetCommandLine("zumbalo");
        static char tail[] = "";
        return WinMain(GetModuleHandleA(nullptr), nullptr, tail, SW_SHOWNORMAL);
    }

    // Screen point of a client point of the main window where it stands now.
    static POINT Screen(int x, int y) {
        POINT origin = HeadlessWindowPosition(mainWindow);
        return {origin.x + x, origin.y + y};
    }
    static void ClickClient(int x, int y) {
        POINT at = Screen(x, y);
        HeadlessClick(at.x, at.y);
    }
    static void MoveClient(int x, int y) {
        POINT at = Screen(x, y);
        HeadlessPointerMove(at.x, at.y);
    }
    static void Escape() {
        HeadlessActivate(mainWindow);
        HeadlessKeyPress(VK_ESCAPE);
    }

    // The ticker band of the back buffer as the pass left it.
    static std::vector<uint32_t> Back() {
        int w = 0, h = 0;
        return HeadlessSurfacePixels(mainSkin->Surface(), &w, &h);
    }

    static std::vector<uint32_t> Band() {
        int w = 0, h = 0;
        std::vector<uint32_t> back = HeadlessSurfacePixels(mainSkin->Surface(), &w, &h);
        std::vector<uint32_t> band;
        for (int y = 367; y < 384; ++y) {
            for (int x = 36; x < 260; ++x) {
                band.push_back(back[static_cast<size_t>(y * w + x)]);
            }
        }
        return band;
    }

    // The band as it must look with `line` drawn from column x, built from the font strip.
    static std::vector<uint32_t> ExpectedBand(const std::string& line, int x) {
        int fw = 0, fh = 0;
        std::vector<uint32_t> font = HeadlessSurfacePixels(fontSurface, &fw, &fh);
        std::vector<uint32_t> band;
        for (int y = 367; y < 384; ++y) {
            for (int px = 36; px < 260; ++px) {
                uint32_t colour = ArtworkColour(px, y);
                int i = (px - x) / 6;
                int column = (px - x) % 6;
                if (px >= x && i < static_cast<int>(line.size()) && column < 5 && y >= 368 && line[size_t(i)] != ' ') {
                    int cell = GlyphCell(line[size_t(i)]);
                    colour = font[static_cast<size_t>((1 + y - 368) * fw + 6 * cell + 1 + column)];
                }
                band.push_back(colour);
            }
        }
        return band;
    }

    const std::vector<std::string>& Calls() const { return BassTestCalls(); }

    size_t CountCalls(const std::string& prefix) const {
        return static_cast<size_t>(std::count_if(Calls().begin(), Calls().end(),
                                                 [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }

    // Passes that ran after the window was destroyed (the rest of the pass that destroyed it).
    size_t PassesWithoutWindow() const {
        return static_cast<size_t>(
            std::count_if(passes.begin(), passes.end(), [](const PassRecord& p) { return !p.windowExists; }));
    }

    struct PassRecord {
        DWORD end = 0;
        bool windowExists = false;
        int tuneIndex = -1;
        int cursorId = 0;
    };

    Resources resources;
    std::vector<PassRecord> passes;
    std::function<void(DWORD)> afterPass;
    bool guardFired = false;
};

TEST_F(WindowedTest, ShowsTheSkinnedWindowCentredAndShutsDownInOrder) {
    struct Case {
        int screenWidth;
        int screenHeight;
        POINT origin;
    };
    const Case cases[] = {{1024, 768, {291, 188}}, {401, 500, {-20, 54}}};
    for (const Case& c : cases) {
        ResetProgramState();
        resources.Install();
        passes.clear();
        HeadlessSetScreenSize(c.screenWidth, c.screenHeight);
        std::vector<uint32_t> painted;
        POINT at = {};
        std::string className, caption;
        HeadlessAt(100, [&] {
            painted = HeadlessWindowPixels(mainWindow);
            at = HeadlessWindowPosition(mainWindow);
            className = HeadlessWindowClassName(mainWindow);
            caption = HeadlessWindowCaption(mainWindow);
        });
        HeadlessAt(200, Escape);
        EXPECT_EQ(Run(), 0);
        EXPECT_FALSE(guardFired);
        EXPECT_EQ(at.x, c.origin.x) << c.screenWidth;
        EXPECT_EQ(at.y, c.origin.y) << c.screenWidth;
        EXPECT_EQ(className, "disk");
        EXPECT_EQ(caption, "- zumbalo -");
        // The face is painted from the back buffer: the artwork, with the default list's first
        // line not yet in the band at the start.
        ASSERT_EQ(painted.size(), size_t(442 * 392));
        EXPECT_EQ(painted[10 * 442 + 10], ArtworkColour(10, 10));
        EXPECT_EQ(painted[300 * 442 + 400], ArtworkColour(400, 300));
        EXPECT_EQ(painted[375 * 442 + 200], ArtworkColour(200, 375));
        EXPECT_EQ(Calls(), (std::vector<std::string>{"BASS_Init(-1,44100,32,<window>)", "BASS_Stop()", "BASS_Free()"}));
        EXPECT_EQ(mainSkin, nullptr);
    }
}

TEST_F(WindowedTest, SkinnedWindowIsShapedByTheOutline) {
    bool shaped = false;
    bool visibleEdge = false;
    bool hiddenEdge = true;
    HeadlessAt(50, [&] {
        shaped = HeadlessWindowHasRegion(mainWindow) && HeadlessWindowVisible(mainWindow);
        visibleEdge = HeadlessWindowPointVisible(mainWindow, 439, 200);
        hiddenEdge = HeadlessWindowPointVisible(mainWindow, 440, 200);
    });
    HeadlessAt(100, Escape);
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(shaped);
    EXPECT_TRUE(visibleEdge);
    EXPECT_FALSE(hiddenEdge);
}

TEST_F(WindowedTest, ClickOnEachHeadPlaysThatTune) {
    const POINT heads[] = {{85, 240}, {111, 141}, {151, 51}, {308, 138}, {361, 268}};
    std::vector<const TuneEntry*> started;
    std::vector<uint32_t> handles;
    for (int i = 0; i < 5; ++i) {
        HeadlessAt(DWORD(1000 + 1000 * i), [i, &heads] { ClickClient(heads[i].x, heads[i].y); });
        HeadlessAt(DWORD(1500 + 1000 * i), [&] {
            started.push_back(currentTune);
            handles.push_back(musicHandle);
        });
    }
    HeadlessAt(7000, Escape);
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(started.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(started[size_t(i)], &tuneTable[i]) << i;
        EXPECT_NE(handles[size_t(i)], 0u) << i;
    }
    EXPECT_EQ(currentTuneIndex, 4);

    // Each start: output restarted, the module before freed (0 the first time), the new one
    // loaded from memory with 2070 and played.
    std::vector<std::string> expected = {"BASS_Init(-1,44100,32,<window>)"};
    uint32_t before = 0;
    for (uint32_t handle : handles) {
        expected.push_back("BASS_Stop()");
        expected.push_back("BASS_Start()");
        expected.push_back("BASS_MusicFree(" + std::to_string(before) + ")");
        expected.push_back("BASS_MusicLoad(1,<data>,0,0,2070)");
        expected.push_back("BASS_MusicPlay(" + std::to_string(handle) + ")");
        before = handle;
    }
    expected.push_back("BASS_Stop()");
    expected.push_back("BASS_Free()");
    EXPECT_EQ(Calls(), expected);
}

TEST_F(WindowedTest, ClickOnTheHeadPlayingStartsItAnew) {
    HeadlessAt(1000, [] { ClickClient(151, 51); });
    HeadlessAt(3000, [] { ClickClient(152, 52); });
    HeadlessAt(4000, Escape);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(CountCalls("BASS_MusicLoad("), 2u);
    EXPECT_EQ(CountCalls("BASS_MusicPlay("), 2u);
    EXPECT_EQ(currentTune, &tuneTable[2]);
    // The restarted clock: the second start set it at the second click.
    EXPECT_GE(tickerStart, 3000u);
    EXPECT_LT(tickerStart, 3100u);
}

TEST_F(WindowedTest, TickerShowsTheDefaultListThenRestartsAtTheTunesFirstLine) {
    std::vector<uint32_t> atRestBefore, secondLine, clickPass, nextPass, tuneFirst, tuneSecond;
    int previousIndex = -1;
    bool nextIsAfterClick = false;
    afterPass = [&](DWORD now) {
        if (now == 2500) atRestBefore = Band();
        if (now == 7500) secondLine = Band();
        if (now == 8000 + 2500) tuneFirst = Band();
        if (now == 8000 + 7500) tuneSecond = Band();
        if (nextIsAfterClick) {
            nextPass = Band();
            nextIsAfterClick = false;
        }
        if (previousIndex == -1 && currentTuneIndex == 0) {
            clickPass = Band();
            nextIsAfterClick = true;
        }
        previousIndex = currentTuneIndex;
    };
    HeadlessAt(8000, [] { ClickClient(85, 240); });
    HeadlessAt(17000, Escape);
    EXPECT_EQ(Run(), 0);

    const std::string zumbalo = ":: ZUMBALO ::";
    EXPECT_EQ(atRestBefore, ExpectedBand(zumbalo, 36 + 73));
    std::string credits = defaultTickerLines[1];
    EXPECT_EQ(secondLine, ExpectedBand(credits, 36 + (224 - 6 * int(credits.size())) / 2));
    // Starting the tune leaves the plain artwork in the back buffer; the next pass starts the
    // tune's list, its first line still beyond the band's right edge.
    EXPECT_EQ(clickPass, ExpectedBand("", 0));
    EXPECT_EQ(nextPass, ExpectedBand("", 0));
    EXPECT_EQ(tuneFirst, ExpectedBand(":: ZAFFA IS DRAWING ::", 36 + 46));
    EXPECT_EQ(tuneSecond, ExpectedBand("WOW, HE IS REALLY DRAWING!", 36 + (224 - 6 * 26) / 2));
}

TEST_F(WindowedTest, EachPassHandsOverOnlyThePixelsThatChanged) {
    // Over two ticker slots, a tune's start and the slide-in of its first line: after every pass,
    // whatever is not marked for repainting already shows what the back buffer holds, a pass
    // that changed nothing marks nothing, and after the first pass only the band is ever marked.
    std::vector<uint32_t> previous;
    bool previousMarked = true;
    int changing = 0, quiet = 0;
    afterPass = [&](DWORD now) {
        if (!IsWindow(mainWindow)) {
            return;
        }
        std::vector<uint32_t> back = Back();
        std::vector<uint32_t> shown = HeadlessWindowPixels(mainWindow);
        RECT update = HeadlessUpdateRect(mainWindow);
        bool marked = update.left < update.right && update.top < update.bottom;
        int unshown = 0;
        for (int y = 0; y < 392; ++y) {
            for (int x = 0; x < 442; ++x) {
                bool inUpdate = x >= update.left && x < update.right && y >= update.top && y < update.bottom;
                size_t i = static_cast<size_t>(y * 442 + x);
                unshown += !inUpdate && shown[i] != back[i];
            }
        }
        EXPECT_EQ(unshown, 0) << "pass ending at " << now;
        if (!previous.empty()) {
            if (back == previous && !previousMarked) {
                EXPECT_FALSE(marked) << "pass ending at " << now;
                ++quiet;
            } else if (back != previous) {
                ++changing;
            }
            if (marked) {
                EXPECT_TRUE(update.left >= 36 && update.top >= 367 && update.right <= 260 && update.bottom <= 384)
                    << "pass ending at " << now << " marked " << update.left << "," << update.top << "-" << update.right
                    << "," << update.bottom;
            }
        }
        previous = back;
        previousMarked = marked;
    };
    HeadlessAt(7000, [] { ClickClient(85, 240); });
    HeadlessAt(9500, Escape);
    EXPECT_EQ(Run(), 0);
    // Slides change the band at every pass; rests change nothing.
    EXPECT_GT(changing, 300);
    EXPECT_GT(quiet, 400);
}

TEST_F(WindowedTest, CaptionNamesTheTuneOnlyWhileTheWindowIsInactive) {
    std::vector<std::string> captions;
    auto caption = [&] { captions.push_back(HeadlessWindowCaption(mainWindow)); };
    HeadlessAt(500, [&] {
        HeadlessActivate(nullptr);
        caption();  // inactive, no tune yet
        HeadlessActivate(mainWindow);
    });
    HeadlessAt(1000, [] { ClickClient(85, 240); });
    HeadlessAt(1500, caption);  // active, tune 0 playing
    HeadlessAt(2000, [&] {
        HeadlessActivate(nullptr);
        caption();
    });
    HeadlessAt(2500, [&] {
        HeadlessActivate(mainWindow);
        caption();
    });
    HeadlessAt(3000, Escape);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(captions, (std::vector<std::string>{"- zumbalo -", "- zumbalo -", "[ zaffa is drawing ] - - zumbalo -",
                                                  "- zumbalo -"}));
}

TEST_F(WindowedTest, PressThatDragsMovesTheWindowAndStillSelectsTheHeadUnderThePointer) {
    struct Case {
        POINT from;  // client point pressed
        int tune;    // tune selected after the release, -1 for none
    };
    const Case cases[] = {{{80, 240}, 0}, {{200, 300}, -1}};
    for (const Case& c : cases) {
        ResetProgramState();
        resources.Install();
        POINT start = OnScreen(c.from.x, c.from.y);
        HeadlessAt(1000, [start] {
            HeadlessDrag(start,
                         {{start.x + 10, start.y + 4}, {start.x + 25, start.y + 8}, {start.x + 30, start.y + 10}});
        });
        POINT at = {};
        HeadlessAt(1900, [&at] { at = HeadlessWindowPosition(mainWindow); });
        HeadlessAt(2000, Escape);
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(at.x, 291 + 30) << c.tune;
        EXPECT_EQ(at.y, 188 + 10) << c.tune;
        EXPECT_EQ(HeadlessMoveLoopCount(), 1) << c.tune;
        EXPECT_EQ(currentTuneIndex, c.tune);
        EXPECT_EQ(CountCalls("BASS_MusicLoad("), c.tune >= 0 ? 1u : 0u);
        EXPECT_TRUE(HeadlessMessageBoxes().empty());
    }
}

TEST_F(WindowedTest, HandCursorOnlyOverTheAreas) {
    struct Case {
        POINT client;
        bool hand;
    };
    const Case cases[] = {
        {{103, 340}, true}, {{102, 340}, false}, {{130, 340}, true},  {{131, 340}, false}, {{67, 240}, true},
        {{66, 240}, false}, {{151, 51}, true},   {{200, 300}, false}, {{90, 350}, true},   {{83, 350}, false},
        {{72, 355}, true},  {{81, 355}, false},  {{361, 268}, true},  {{361, 302}, false},
    };
    std::vector<int> seen;
    DWORD t = 1000;
    for (const Case& c : cases) {
        HeadlessAt(t, [c] { MoveClient(c.client.x, c.client.y); });
        HeadlessAt(t + 50, [&] { seen.push_back(HeadlessCursorId(HeadlessCurrentCursor())); });
        t += 100;
    }
    HeadlessAt(t, Escape);
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], cases[i].hand ? handId : arrowId) << cases[i].client.x << "," << cases[i].client.y;
    }
    // Pointer moves alone never act.
    EXPECT_EQ(CountCalls("BASS_MusicLoad("), 0u);
    EXPECT_FALSE(paused);
}

TEST_F(WindowedTest, InfoButtonShowsTheInformationBoxOwnedByTheWindow) {
    HeadlessAt(1000, [] { ClickClient(110, 340); });
    HeadlessAt(2000, Escape);
    EXPECT_EQ(Run(), 0);
    const std::vector<HeadlessMessageBox>& boxes = HeadlessMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, mainWindow);
    EXPECT_EQ(boxes[0].caption, "INFO");
    EXPECT_EQ(boxes[0].style, UINT(MB_ICONINFORMATION));
    EXPECT_EQ(boxes[0].style, 64u);
    EXPECT_EQ(boxes[0].text, infoText);

    std::vector<std::string> lines = Lines(boxes[0].text);
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "-=- zumbalo -=-");
    for (int empty : {1, 4, 9, 12}) {
        EXPECT_TRUE(lines[size_t(empty)].empty()) << empty;
    }
    for (int filled : {2, 3, 13}) {
        EXPECT_FALSE(lines[size_t(filled)].empty()) << filled;
    }
    EXPECT_EQ(lines[5], "in spite of the arrogant-sounding title,");
    EXPECT_EQ(lines[6], "take this musicdisc as a respect to");
    EXPECT_EQ(lines[7], "the greatest dudes in spain");
    EXPECT_EQ(lines[8].rfind("of the ", 0), 0u);
    ASSERT_GT(lines[8].size(), 14u);
    EXPECT_EQ(lines[8].substr(lines[8].size() - 7), " posse.");
    EXPECT_EQ(lines[10], "all musics are 4channel XMs");
    EXPECT_EQ(lines[11], "under 100 kilobytes.");
    // Nothing else happened at that point.
    EXPECT_EQ(CountCalls("BASS_Pause("), 0u);
    EXPECT_EQ(currentTuneIndex, -1);
}

TEST_F(WindowedTest, PauseButtonPausesAndResumesOutput) {
    std::vector<bool> states;
    HeadlessAt(1000, [] { ClickClient(90, 350); });
    HeadlessAt(1500, [&] { states.push_back(paused); });
    HeadlessAt(2000, [] { ClickClient(91, 351); });
    HeadlessAt(2500, [&] { states.push_back(paused); });
    HeadlessAt(3000, Escape);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"BASS_Init(-1,44100,32,<window>)", "BASS_Pause()", "BASS_Start()",
                                                 "BASS_Stop()", "BASS_Free()"}));
}

TEST_F(WindowedTest, CloseEscapeOrTheSystemEndTheProgramAfterThatPass) {
    struct Case {
        const char* how;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"close button", [] { ClickClient(72, 355); }},
        {"Escape",
         [] {
             MoveClient(85, 240);  // the pointer rests on a head
             Escape();
         }},
        {"system close",
         [] {
             MoveClient(85, 240);
             HeadlessClose(mainWindow);
         }},
    };
    for (const Case& c : cases) {
        ResetProgramState();
        resources.Install();
        passes.clear();
        // The window at the screen's origin: a position left unconverted would still be the
        // head's, so only the decision to act on nothing in that pass keeps the tune silent.
        HeadlessSetScreenSize(442, 392);
        HeadlessAt(1000, c.end);
        EXPECT_EQ(Run(), 0) << c.how;
        EXPECT_FALSE(guardFired) << c.how;
        EXPECT_FALSE(IsWindow(mainWindow)) << c.how;
        // The pass that destroyed the window ran to its wait, then the loop ended.
        EXPECT_EQ(PassesWithoutWindow(), 1u) << c.how;
        ASSERT_FALSE(passes.empty());
        EXPECT_FALSE(passes.back().windowExists) << c.how;
        EXPECT_LT(passes.back().end, 1200u) << c.how;
        // The destruction counted as a click of its pass, but that pass acts on nothing.
        EXPECT_EQ(currentTuneIndex, -1) << c.how;
        EXPECT_EQ(CountCalls("BASS_MusicLoad("), 0u) << c.how;
        ASSERT_GE(Calls().size(), 2u);
        EXPECT_EQ(Calls()[Calls().size() - 2], "BASS_Stop()") << c.how;
        EXPECT_EQ(Calls().back(), "BASS_Free()") << c.how;
        EXPECT_EQ(mainSkin, nullptr) << c.how;
    }
}

TEST_F(WindowedTest, ClickOnNoAreaDoesNothing) {
    HeadlessAt(1000, [] { ClickClient(200, 300); });
    HeadlessAt(1100, [] { ClickClient(5, 5); });
    HeadlessAt(2000, Escape);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"BASS_Init(-1,44100,32,<window>)", "BASS_Stop()", "BASS_Free()"}));
    EXPECT_TRUE(HeadlessMessageBoxes().empty());
    EXPECT_EQ(currentTuneIndex, -1);
}

TEST_F(WindowedTest, OneMessageIsHandledPerPass) {
    DWORD destroyedBy = 0;
    afterPass = [&](DWORD now) {
        if (!destroyedBy && !IsWindow(mainWindow)) destroyedBy = now;
    };
    HeadlessAt(1000, [] {
        HeadlessActivate(mainWindow);
        for (int i = 0; i < 5; ++i) {
            HeadlessKeyPress('A');  // a key down and a key up each
        }
        HeadlessKeyPress(VK_ESCAPE);
    });
    EXPECT_EQ(Run(), 0);
    // Ten messages come before the Escape key down: eleven passes at least, 10 ms apart.
    EXPECT_GE(destroyedBy, 1000u + 11 * 10);
}

TEST_F(WindowedTest, SoundOutputThatCannotStartIsReportedAndEndsWithOne) {
    BassTestSetOutput(BassOutputKind::failing);
    EXPECT_EQ(Run(), 1);
    const std::vector<HeadlessMessageBox>& boxes = HeadlessMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].text, "Unable to init BASS");
    EXPECT_EQ(boxes[0].caption, "Oh my...");
    EXPECT_EQ(boxes[0].style, 48u);
    // No pass ran; the window is still standing.
    EXPECT_TRUE(passes.empty());
    EXPECT_TRUE(IsWindow(mainWindow));
    EXPECT_TRUE(HeadlessWindowVisible(mainWindow));
}

TEST_F(WindowedTest, WindowThatCannotBeCreatedEndsWithMinusOneAndShowsNothing) {
    HeadlessFail("CreateWindowExA", true);
    EXPECT_EQ(Run(), -1);
    EXPECT_TRUE(HeadlessMessageBoxes().empty());
    EXPECT_TRUE(BassTestCalls().empty());
    EXPECT_TRUE(passes.empty());
    EXPECT_EQ(mainWindow, nullptr);
}

TEST_F(WindowedTest, SkinThatCannotBeLoadedIsReportedAndEndsWithAnError) {
    for (const char* step : {"LoadBitmapA", "ExtCreateRegion"}) {
        ResetProgramState();
        resources.Install();
        HeadlessFail(step, true);
        int status = Run();
        EXPECT_NE(status, 0) << step;
        ASSERT_EQ(HeadlessMessageBoxes().size(), 1u) << step;
        EXPECT_EQ(HeadlessMessageBoxes()[0].text, "Unable to retrieve the skin.") << step;
        EXPECT_TRUE(HeadlessWindows().empty()) << step;
        EXPECT_TRUE(BassTestCalls().empty()) << step;
    }
}

}  // namespace
