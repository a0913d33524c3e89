/*
 * Drives the game window's procedure directly with made-up Win32 messages and checks, through a
 * recorder listening on the window's message handler, which messages come out and what they carry:
 * key codes, characters and locations, clamped mouse positions, wheel deltas, activation, minimise
 * and session states, closing and styles. SetUp makes a fresh 800 by 600 window the instance for
 * each test. TearDown detaches the recorder, destroys and releases the window, and sets
 * Application::s_Running back. A separate test checks the window's counted lifetime outside the
 * fixture.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "framework/core/app/Application.h"
#include "framework/core/app/GameWindowWin32.h"
#include "framework/core/app/MessageRecorder.h"
#include "platform/win32/WinEvents.h"
#include "platform/win32/WinKeys.h"

namespace game_window_proc_test {

using Qmv2::GameWindow;
using Qmv2::GameWindowWin32;
using Qmv2::KeyboardMessageData;
using Qmv2::Message;
using Qmv2::MouseMessageData;
using QmvTest::MessageRecorder;

namespace {

// Bit 24 of a key message's lParam is Win32's extended-key flag. The cases below expect it to move
// a modifier's location from 1 to 2 and its variant to the right-hand code (Control: 11 instead of
// 10).
constexpr LPARAM kExtended = LPARAM(1) << 24;

class GameWindowProcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = new GameWindowWin32("Window procedure test", true);
        GameWindow::SetInstance(window);
        window->SetSize(800, 600);
        window->GetMessageHandler().AddListener(&recorder);
    }
    void TearDown() override
    {
        window->GetMessageHandler().RemoveListener(&recorder);
        window->Destroy();
        GameWindow::ReleaseInstance();
        // s_Running is static and WM_CLOSE clears it; without this, a later test in the same
        // process would start with the run already ended.
        Qmv2::Application::s_Running = true;
    }
    // Calls the window procedure itself, so the message is handled on this thread before Send
    // returns and the recorder holds its results at once, with no message loop.
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam = 0)
    {
        return GameWindowWin32::WindowProc(window->GetHandle(), message, wParam, lParam);
    }
    KeyboardMessageData* Key(std::size_t index) const { return recorder.DataAt<KeyboardMessageData>(index); }
    MouseMessageData* Mouse(std::size_t index) const { return recorder.DataAt<MouseMessageData>(index); }
    // Reads the bool carried by the recorded message at `index`. A missing payload fails the test
    // at this check and counts as false.
    bool Flag(std::size_t index) const
    {
        auto* data = recorder.DataAt<Qmv2::TemplateMessageData<bool>>(index);
        EXPECT_NE(data, nullptr);
        return data != nullptr && data->m_Value;
    }

    GameWindowWin32* window = nullptr;
    MessageRecorder recorder;
};

// One row per virtual key: the code expected on both key-down and key-up, and the character they
// carry, 0 for keys with none.
struct KeyRow {
    int virtualKey;
    std::int32_t code;
    std::uint32_t character;
};

// Every key with a framework code; the Windows keys (27, 28) travel as 26.
const std::vector<KeyRow> kKeyTable = {
    {VK_BACK, 1, 0x08},      {VK_TAB, 2, 0x09},        {VK_INSERT, 3, 0},        {VK_DELETE, 4, 0x7F},
    {VK_RETURN, 5, 0x0A},    {VK_SHIFT, 6, 0},         {VK_LSHIFT, 7, 0},        {VK_RSHIFT, 8, 0},
    {VK_CONTROL, 9, 0},      {VK_LCONTROL, 10, 0},     {VK_RCONTROL, 11, 0},     {VK_MENU, 12, 0},
    {VK_LMENU, 13, 0},       {VK_RMENU, 14, 0},        {VK_PAUSE, 15, 0},        {VK_ESCAPE, 16, 0x1B},
    {VK_SPACE, 17, 0x20},    {VK_END, 18, 0},          {VK_HOME, 19, 0},         {VK_LEFT, 20, 0},
    {VK_UP, 21, 0},          {VK_RIGHT, 22, 0},        {VK_DOWN, 23, 0},         {VK_NEXT, 24, 0},
    {VK_PRIOR, 25, 0},       {VK_LWIN, 26, 0},         {VK_RWIN, 26, 0},         {VK_APPS, 29, 0},
    {VK_CAPITAL, 30, 0},     {VK_NUMLOCK, 31, 0},      {VK_SCROLL, 32, 0},       {VK_MULTIPLY, 43, 0x2A},
    {VK_ADD, 44, 0x2B},      {VK_SEPARATOR, 45, 0x0A}, {VK_SUBTRACT, 46, 0x2D},  {VK_DECIMAL, 47, 0x2E},
    {VK_DIVIDE, 48, 0x2F},   {VK_OEM_PLUS, 49, 0x2B},  {VK_OEM_COMMA, 50, 0x2C}, {VK_OEM_MINUS, 51, 0x2D},
    {VK_OEM_PERIOD, 52, 0x2E},
};

}  // namespace

TEST_F(GameWindowProcTest, EveryRowOfTheKeyTablePostsItsCodeAndCharacter)
{
    std::vector<KeyRow> rows = kKeyTable;
    // Numeric pad digits take codes 33 to 42 and their digit as character; for example, VK_NUMPAD7
    // expects 40 and '7'.
    for (int i = 0; i < 10; ++i) {
        rows.push_back({VK_NUMPAD0 + i, 33 + i, static_cast<std::uint32_t>('0' + i)});
    }
    // F1 to F24 take codes 53 to 76 with no character, which ends the code range at 76.
    for (int i = 0; i < 24; ++i) {
        rows.push_back({VK_F1 + i, 53 + i, 0});
    }
    ASSERT_EQ(rows.size(), 75u);  // 76 codes; 26 stands for both Windows keys
    for (const KeyRow& row : rows) {
        recorder.received.clear();
        // lParam 1 is a repeat count of one. With it every row expects m_Repeat true, while the
        // modifier cases below, sent with a count of 0, expect false.
        Send(WM_KEYDOWN, row.virtualKey, 1);
        Send(WM_KEYUP, row.virtualKey, 1);
        // Each key yields exactly two messages, in the order sent. The list is cleared per row so
        // that one row's messages cannot match the next.
        ASSERT_EQ(recorder.Ids(), (std::vector<std::uint32_t>{0x102, 0x104})) << "virtual key " << row.virtualKey;
        for (std::size_t i = 0; i < 2; ++i) {
            ASSERT_NE(Key(i), nullptr);
            EXPECT_EQ(Key(i)->m_KeyCode, row.code) << "virtual key " << row.virtualKey;
            EXPECT_EQ(Key(i)->m_Character, row.character) << "virtual key " << row.virtualKey;
            EXPECT_TRUE(Key(i)->m_Repeat);
        }
    }
}

TEST_F(GameWindowProcTest, ModifiersCarryTheirLocationAndVariant)
{
    const std::vector<std::tuple<int, LPARAM, std::int32_t, std::int32_t, std::int32_t>> cases = {
        // virtual key, lParam, code, location, variant
        {VK_CONTROL, kExtended, 9, 2, 11}, {VK_CONTROL, 0, 9, 1, 10}, {VK_SHIFT, 0, 6, 1, 7},
        {VK_SHIFT, kExtended, 6, 2, 8},    {VK_MENU, 0, 12, 1, 13},   {VK_MENU, kExtended, 12, 2, 14},
        {VK_LWIN, kExtended, 26, 2, 27},   {VK_RWIN, kExtended, 26, 2, 28}, {VK_HOME, kExtended, 19, 0, 19},
    };
    // A key without sides, like Home, keeps location 0 and a variant equal to its code even with
    // the extended flag set.
    for (const auto& [vk, lParam, code, location, variant] : cases) {
        recorder.received.clear();
        Send(WM_KEYDOWN, vk, lParam);
        ASSERT_NE(Key(0), nullptr);
        EXPECT_EQ(Key(0)->m_KeyCode, code) << vk;
        EXPECT_EQ(Key(0)->m_Location, location) << vk;
        EXPECT_EQ(Key(0)->m_VariantKeyCode, variant) << vk;
        EXPECT_FALSE(Key(0)->m_Repeat);
    }
}

TEST_F(GameWindowProcTest, LettersAndDigitsTravelWithCodeZeroOtherKeysNotAtAll)
{
    // Letters and digits carry code 0 and only their character. The key-down of 'A' yields
    // lower-case text "a" while WM_CHAR keeps 0x41. WM_SYSKEYDOWN is handled like WM_KEYDOWN, and
    // neither VK_OEM_1 nor a dead character posts anything.
    Send(WM_KEYDOWN, 'A', 1);
    Send(WM_CHAR, 'A', 1);
    Send(WM_SYSKEYDOWN, '7', 1);
    Send(WM_KEYDOWN, VK_OEM_1, 1);
    Send(WM_DEADCHAR, '^', 1);
    ASSERT_EQ(recorder.Ids(), (std::vector<std::uint32_t>{0x102, 0x105, 0x102}));
    EXPECT_EQ(Key(0)->m_KeyCode, 0);
    EXPECT_EQ(Key(0)->m_Character, 0x41u);
    EXPECT_EQ(Key(0)->m_Text, "a");
    EXPECT_EQ(Key(1)->m_Character, 0x41u);
    EXPECT_EQ(Key(1)->m_KeyCode, 0);
    EXPECT_EQ(Key(2)->m_Character, static_cast<std::uint32_t>('7'));
}

TEST_F(GameWindowProcTest, CharactersKeepTheirWholeUtf16Unit)
{
    // In UTF-8, 0x151 splits into 00101 and 010001, giving bytes 0xC5 and 0x91, so a unit above
    // 0xFF is not cut to its low byte.
    Send(WM_CHAR, 0x0151, 1);  // o with double acute
    ASSERT_NE(Key(0), nullptr);
    EXPECT_EQ(Key(0)->m_Character, 0x151u);
    EXPECT_EQ(Key(0)->m_Text, "\xC5\x91");
}

TEST_F(GameWindowProcTest, CtrlPPostsItsMessageBeforeTheKey)
{
    MSG control{nullptr, WM_KEYDOWN, VK_CONTROL, 1, 0, {0, 0}};
    // MessageKeys keeps the held-key state that the window procedure reads. The Control key-down
    // is applied to that state, not sent to the window, so only the P key-downs are recorded. Only
    // the first of them, made while Control is held, is preceded by 0x601.
    platform::MessageKeys().Apply(control);
    Send(WM_KEYDOWN, 'P', 1);
    control.message = WM_KEYUP;
    platform::MessageKeys().Apply(control);
    Send(WM_KEYDOWN, 'P', 1);
    EXPECT_EQ(recorder.Ids(), (std::vector<std::uint32_t>{0x601, 0x102, 0x102}));
}

TEST_F(GameWindowProcTest, EscapeInFullScreenLeavesItAndIsStillDelivered)
{
    // SetFullscreenFlag sets the state only. The first Escape leaves full screen, posting a flag
    // of false before the key itself.
    window->SetFullscreenFlag(true);
    Send(WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_FALSE(window->IsFullscreen());
    ASSERT_EQ(recorder.Ids(), (std::vector<std::uint32_t>{0x202, 0x102}));
    EXPECT_FALSE(Flag(0));
    EXPECT_EQ(Key(1)->m_KeyCode, 16);
    recorder.received.clear();
    Send(WM_KEYDOWN, VK_ESCAPE, 1);  // windowed: only the key
    EXPECT_EQ(recorder.Ids(), (std::vector<std::uint32_t>{0x102}));
}

TEST_F(GameWindowProcTest, MousePositionsAreClampedToTheClientArea)
{
    Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(10, 20));
    // Positions are clamped to the range -1 through the client size: -3 becomes -1, (900, 700)
    // becomes (800, 600), and (799, -1) stays as sent.
    Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-3, 20));  // dragged past the left edge
    Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(900, 700));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(799, -1));
    Send(WM_RBUTTONDBLCLK, MK_RBUTTON | MK_CONTROL | MK_MBUTTON, MAKELPARAM(5, 5));
    ASSERT_EQ(recorder.Ids(), (std::vector<std::uint32_t>{2, 1, 1, 3, 6}));
    EXPECT_FLOAT_EQ(Mouse(0)->x, 10.0f);
    // The framework's button bits are not the MK_ flags as they stand: MK_LBUTTON|MK_SHIFT (1|4)
    // arrives as 1|8.
    EXPECT_EQ(Mouse(0)->m_Buttons, 1u | 8u);
    EXPECT_FALSE(Mouse(0)->m_DoubleClick);
    EXPECT_FLOAT_EQ(Mouse(1)->x, -1.0f);
    EXPECT_FLOAT_EQ(Mouse(1)->y, 20.0f);
    EXPECT_FLOAT_EQ(Mouse(2)->x, 800.0f);
    EXPECT_FLOAT_EQ(Mouse(2)->y, 600.0f);
    EXPECT_FLOAT_EQ(Mouse(3)->x, 799.0f);
    EXPECT_FLOAT_EQ(Mouse(3)->y, -1.0f);
    EXPECT_TRUE(Mouse(4)->m_DoubleClick);
    EXPECT_EQ(Mouse(4)->m_Buttons, 2u | 4u | 16u);
}

TEST_F(GameWindowProcTest, WheelNotchesAreSignedDeltasOverOneHundredTwenty)
{
    // The delta is the high word of wParam taken as signed and divided by 120: -240 gives -2 and
    // 60 gives 0.5, and m_Upward follows its sign.
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, -240));
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 60));
    auto* down = recorder.DataAt<Qmv2::ScrollMessageData>(0);
    auto* up = recorder.DataAt<Qmv2::ScrollMessageData>(1);
    ASSERT_NE(down, nullptr);
    ASSERT_NE(up, nullptr);
    EXPECT_FLOAT_EQ(down->m_Delta, -2.0f);
    EXPECT_FALSE(down->m_Upward);
    EXPECT_FLOAT_EQ(up->m_Delta, 0.5f);
    EXPECT_TRUE(up->m_Upward);
}

TEST_F(GameWindowProcTest, ActivationAndMinimiseStates)
{
    Send(WM_ACTIVATE, WA_INACTIVE);
    Send(WM_NCACTIVATE, FALSE);  // already inactive: nothing
    EXPECT_FALSE(window->IsMinimized());  // windowed: not minimised
    Send(WM_ACTIVATE, WA_CLICKACTIVE);
    // The second SIZE_MINIMIZED posts nothing, since only a change of the minimised state is
    // posted; that is why three WM_SIZE messages give two 0x205.
    Send(WM_SIZE, SIZE_MINIMIZED);
    Send(WM_SIZE, SIZE_MINIMIZED);
    Send(WM_SIZE, SIZE_RESTORED);
    ASSERT_EQ(recorder.Ids(), (std::vector<std::uint32_t>{0x206, 0x206, 0x205, 0x205}));
    EXPECT_FALSE(Flag(0));
    EXPECT_TRUE(Flag(1));
    EXPECT_TRUE(Flag(2));
    EXPECT_FALSE(Flag(3));
}

// A full-screen window that loses the focus asks to be minimised, but a
// window manager may keep it on the screen: the minimised flag, which stops
// the drawing, waits for the minimise itself (WM_SIZE).
TEST_F(GameWindowProcTest, LosingActivationInFullScreenIsMinimisedOnlyWhenTheWindowIs)
{
    window->SetFullscreenFlag(true);
    // In full screen, losing activation posts only its own message and leaves the minimised flag
    // clear until WM_SIZE reports the minimise.
    Send(WM_ACTIVATE, WA_INACTIVE);
    EXPECT_FALSE(window->IsMinimized());
    Send(WM_SIZE, SIZE_MINIMIZED);
    EXPECT_TRUE(window->IsMinimized());
    Send(WM_ACTIVATE, WA_ACTIVE);
    Send(WM_SIZE, SIZE_RESTORED);
    EXPECT_FALSE(window->IsMinimized());
    EXPECT_EQ(recorder.Ids(), (std::vector<std::uint32_t>{0x206, 0x205, 0x206, 0x205}));
}

TEST_F(GameWindowProcTest, SessionLockMinimisesEvenWhenWindowed)
{
    // A lock posts its own message and then a minimise. The unlock posts its message but leaves
    // the window minimised, as the last check shows.
    Send(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK);
    Send(WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK);
    Send(WM_POWERBROADCAST, PBT_APMSUSPEND);  // windowed: ignored
    EXPECT_EQ(recorder.Ids(), (std::vector<std::uint32_t>{0x207, 0x205, 0x208}));
    EXPECT_TRUE(window->IsMinimized());
}

TEST_F(GameWindowProcTest, CloseEndsTheRunAndFrameClickIsReported)
{
    // A click on the caption is reported but leaves the run going; only WM_CLOSE clears s_Running.
    Send(WM_NCLBUTTONDOWN, HTCAPTION);
    EXPECT_TRUE(Qmv2::Application::s_Running);
    Send(WM_CLOSE, 0);
    EXPECT_EQ(recorder.Ids(), (std::vector<std::uint32_t>{0x602, 0x402}));
    EXPECT_FALSE(Qmv2::Application::s_Running);
}

TEST_F(GameWindowProcTest, StylesFollowFullScreenAndMaximiseBox)
{
    // The two windowed styles differ by the 0x00010000 bit, which is set only when the window is
    // made with the maximise flag true. Full screen replaces the whole style with 0x80000000.
    EXPECT_EQ(window->GetStyle(), 0x00CB0000u);
    window->SetFullscreenFlag(true);
    EXPECT_EQ(window->GetStyle(), 0x80000000u);
    GameWindowWin32 small("No maximise", false);
    EXPECT_EQ(small.GetStyle(), 0x00CA0000u);
}

namespace {

// Records its own deletion through a bool the test owns, so the test can see when the last release
// frees the object.
class CountedWindow : public GameWindowWin32 {
public:
    explicit CountedWindow(bool& deleted) : GameWindowWin32("Lifetime test", true), m_Deleted(deleted) {}
    ~CountedWindow() override { m_Deleted = true; }

private:
    bool& m_Deleted;
};

}  // namespace

// Closing the platform window must not stand in for the end of the object:
// the window lives while it is held and goes with its last holder.
TEST(GameWindowLifetimeTest, LastReleaseDeletesTheWindowEvenAfterItsDestroy)
{
    bool deleted = false;
    auto* window = new CountedWindow(deleted);
    GameWindow::SetInstance(window);
    {
        // The holder adds a reference. After Destroy closes the platform window and
        // ReleaseInstance drops the instance's reference, one remains, so the object lives on with
        // a null handle until the scope ends.
        Qmv2::SmartPtr<GameWindow> holder(window);
        window->Destroy();
        GameWindow::ReleaseInstance();
        EXPECT_FALSE(deleted);
        EXPECT_EQ(window->GetRefCount(), 1);
        EXPECT_EQ(window->GetHandle(), nullptr);
    }
    EXPECT_TRUE(deleted);
    EXPECT_EQ(GameWindow::GetInstance(), nullptr);
}

}  // namespace game_window_proc_test
