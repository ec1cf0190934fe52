// First: it keeps windows.h from renaming the toolkit's CreateWindow.
#include "ui/win32/Win32Api.h"
// clang-format off
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <dbt.h>
// clang-format on

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "forms/MainForm.h"
#include "forms/ProgForm.h"
#include "forms/ProgramWindows.h"
#include "forms/TreeEventContract.h"
#include "forms/WarningForm.h"
#include "programming/PortsByName.h"
#include "ui/win32/InstanceRequests.h"
#include "ui/win32/InstanceServer.h"
#include "ui/win32/MessageBoxes.h"
#include "ui/win32/SessionEndRequests.h"
#include "ui/win32/SettingsPortMemory.h"
#include "ui/win32/WideText.h"
#include "ui/win32/FormWindow.h"
#include "ui/win32/Toolkit.h"

// The Win32 windows in this process, driven by window messages as a user's clicks arrive and by
// the system's keyboard input, their controls read back through the messages other programs use.
namespace ostra::ui {
namespace {

namespace fs = std::filesystem;
using forms::ControlId;

// The demo catalog with its firmware and pictures, copied into a folder whose name is not
// ASCII, as a user in Germany unpacks the program.
fs::path PrepareCatalogFolder() {
    // The process id in the name keeps test processes that run side by side out of each other's
    // folders. Removing the parent first clears what an earlier process with the same id may have
    // left, so the copies below start from nothing.
    const fs::path folder = fs::temp_directory_path() /
                            (L"Pr\u00fcfplatz-" + std::to_wstring(::GetCurrentProcessId())) /
                            L"ostra";
    fs::remove_all(folder.parent_path());
    fs::create_directories(folder);
    const fs::path demo = fs::path(Wide(OSTRA_DEMO_FOLDER));
    fs::copy_file(demo / L"ostra.INI", folder / L"ostra.INI");
    fs::copy(demo / L"Firmware", folder / L"Firmware", fs::copy_options::recursive);
    fs::copy(demo / L"Images", folder / L"Images", fs::copy_options::recursive);
    return folder;
}

// Goes through the wide form, because path::string() on Windows converts to a narrow code page
// that need not be UTF-8 and may lack characters of the folder's name.
std::string Utf8Path(const fs::path& path) {
    return Utf8(path.wstring());
}

// Keeps the port in a plain string, so the window tests neither read nor change the user's
// registry. A test can set Port before the main window is shown, as the port box test does.
class RememberedPort : public forms::PortMemory {
  public:
    std::string Read() override { return Port; }
    void Write(const std::string& port) override { Port = port; }
    std::string Port;
};

// Works for controls as well as top-level windows, since they all belong to this process. Text
// beyond 4095 characters is cut off, which matters to a test that searches a log for its last
// line.
std::wstring TextOf(HWND window) {
    wchar_t text[4096] = {};
    ::GetWindowTextW(window, text, 4096);
    return text;
}

// The text of the tree's item that TVM_GETNEXTITEM finds with which (TVGN_CARET: the selected
// one, TVGN_ROOT: the first); empty when there is none.
std::wstring TreeItemText(HWND tree, WPARAM which) {
    const auto found = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, which, 0));
    if (found == nullptr) {
        return {};
    }
    wchar_t text[256] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = found;
    // The tree fills a buffer that the caller supplies, and cchTextMax tells it the size in
    // characters, terminator included.
    item.pszText = text;
    item.cchTextMax = 256;
    ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return text;
}

std::wstring SelectedTreeText(HWND tree) {
    return TreeItemText(tree, TVGN_CARET);
}

// Sends a code the way another program would. The size counts the terminating zero, so "K71xV"
// travels as 6 bytes. WM_COPYDATA has to be sent and not posted: the receiver may use the data
// only during the call, and the local buffer is gone after it.
LRESULT SendCode(HWND window, ULONG_PTR kind, const std::string& code) {
    std::string bytes = code;
    bytes.push_back('\0');
    COPYDATASTRUCT data{kind, static_cast<DWORD>(bytes.size()), bytes.data()};
    return ::SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

// Presses OK on the message box shown, if there is one; true when there was.
bool AnswerShownBox() {
    // #32770 is the window class of the system's dialogs, message boxes among them. The answer is
    // posted, so the box's own message loop handles it after the caller has returned.
    HWND box = ::FindWindowW(L"#32770", nullptr);
    if (box == nullptr || !::IsWindowVisible(box)) {
        return false;
    }
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    return true;
}

// Whatever a nested message loop (a modal window) is to do once it runs: the check is called
// from the loop until it returns true.
std::function<bool()> whileModal;

// Runs inside whatever message loop dispatches the timer, on the thread of the windows. A check
// that returns false is called again at the next tick; after true the timer is killed and the
// check dropped, so its captured references are not used again.
void CALLBACK RunWhileModal(HWND, UINT, UINT_PTR timer, DWORD) {
    if (whileModal && whileModal()) {
        ::KillTimer(nullptr, timer);
        whileModal = nullptr;
    }
}

// Has to be called before the click that opens the modal window, because that click does not
// return until the window has closed. The timer belongs to no window, so any message loop of this
// thread delivers it, about every 10 ms.
void OnceModal(std::function<bool()> check) {
    whileModal = std::move(check);
    ::SetTimer(nullptr, 0, 10, RunWhileModal);
}

// Keys as the keyboard sends them: through the system's input to the window in front and the
// control there that has the keyboard.
void PressKeys(std::initializer_list<WORD> keys) {
    // Each key goes down and up before the next one starts. The virtual key codes of letters are
    // their capital ASCII codes, and with no Shift held 'Y', 'E', 'S' types "yes".
    std::vector<INPUT> inputs;
    for (const WORD key : keys) {
        INPUT down{};
        down.type = INPUT_KEYBOARD;
        down.ki.wVk = key;
        INPUT up = down;
        up.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(down);
        inputs.push_back(up);
    }
    // SendInput returns how many events it inserted; four keys make eight. The assertion ends only
    // this helper, so the calling test goes on and fails at its own checks.
    ASSERT_EQ(::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
              inputs.size());
}

// The program's windows as ostra.exe builds them, with the window other programs reach.
struct ProgramWindows {
    ProgramWindows(forms::AppEnvironment& environment, Win32Toolkit& toolkit)
        : Forms(environment, toolkit) {
        // The environment now points into this object, so the pointer is good only as long as this
        // object lives. A test that builds the windows again replaces it here.
        environment.Ends = &SessionEnds;
        ConnectInstanceRequests(Server, Forms);
        ConnectSystemRequests(Server, Forms, toolkit, SessionEnds);
    }
    forms::ProgramWindows& Program() { return Forms; }
    HWND ApplicationHandle() const { return Server.Handle(); }

    SessionEndRequests SessionEnds;
    forms::ProgramWindows Forms;
    InstanceServer Server;
};

class Win32WindowsTest : public ::testing::Test {
  protected:
    // The paths go into the environment before the windows are built from it. A test that needs
    // another value at construction has to drop the windows and build them again.
    void SetUp() override {
        folder_ = PrepareCatalogFolder();
        environment_.CatalogPath = Utf8Path(folder_ / L"ostra.INI");
        environment_.BackupFolder = folder_ / L"backups";
        environment_.RunRecordFile = folder_ / L"runs.log";
        environment_.CaptionFindsProgram = true;
        windows_ = std::make_unique<ProgramWindows>(environment_, toolkit_);
    }

    // Lets the windows work, as the program's loop does, until done (or, for a broken test,
    // half a minute); false when it never was.
    bool PumpUntil(const std::function<bool()>& done) {
        // At most 600 rounds of up to 50 ms make 30 s. Events are handled before the condition is
        // tested, so work already queued counts in the first round, and the wait ends early when
        // new input arrives.
        for (int i = 0; i < 600; ++i) {
            toolkit_.ProcessPendingEvents();
            if (done()) {
                return true;
            }
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
        return false;
    }
    void TearDown() override {
        // The windows go before the queue is emptied, so that messages posted while they close are
        // removed too, and before the folder is deleted that they work with.
        windows_.reset();
        // A window that ended the program posted its end: it must not reach the next test.
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        // With an error code the removal does not throw, so a file still held open cannot turn a
        // passed test into a failed one.
        std::error_code ignored;
        fs::remove_all(folder_.parent_path(), ignored);
    }

    Win32FormWindow& Window(const forms::Form& form) {
        // The downcast holds because the fixture builds its forms with Win32Toolkit. The
        // const_cast lets the layout tests, which hold const forms, reach the window.
        return static_cast<Win32FormWindow&>(const_cast<forms::Form&>(form).Window());
    }
    HWND Control(const forms::Form& form, ControlId id) { return Window(form).Control(id); }
    forms::TMainForm& Main() { return windows_->Program().MainForm(); }
    forms::TProgForm& Prog() { return windows_->Program().ProgForm(); }
    forms::TWarningForm& Warning() { return windows_->Program().WarningForm(); }

    // The main window as the confirmed word leaves it, without its modal loop.
    void ShowMain() {
        // Show returns at once, unlike the way through the warning dialog, so the test keeps
        // control and has to run the messages itself where it needs them.
        Window(Main()).Show();
        ASSERT_TRUE(Window(Main()).Visible());
    }
    // The same with the KD-7 main board chosen and the simulator typed into the port box: a
    // click on "Update Firmware" starts a run.
    void ShowMainOnSimulator() {
        ShowMain();
        // The item is chosen first by its version code, then the port name is set as text. Both
        // are sent, so they have taken effect when this returns and the test can click at once.
        SendCode(Window(Main()).Handle(), 0, "K71xV");
        ::SendMessageW(Control(Main(), forms::MainFormControls::PortBox), WM_SETTEXT, 0,
                       reinterpret_cast<LPARAM>(L"SIM"));
    }

    // The order of these members matters: the environment is built from the ports and the port
    // memory, and the windows from the environment and the toolkit, so each is declared after what
    // it uses and destroyed before it.
    fs::path folder_;
    PortsByName ports_;
    RememberedPort memory_;
    forms::AppEnvironment environment_{
        ports_, memory_, [] { return std::vector<SerialPortInfo>{}; }, nullptr, {}, {}, {}, {}, {}};
    Win32Toolkit toolkit_;
    std::unique_ptr<ProgramWindows> windows_;
};

// Where each control lies on the window, at 96 dpi: its place in its parent, and its parents'.
forms::Rect OnWindow(const forms::Form& form, ControlId id) {
    // Adds the offsets of all enclosing controls until the window itself is the parent. A button
    // at 10, 20 in a panel at 100, 50 that lies directly on the window gives 110, 70; width and
    // height stay as they are.
    forms::Rect place = form.Layout().PlaceOf(id);
    for (ControlId parent = form.Table()[id].Parent; parent != forms::kWindow;
         parent = form.Table()[parent].Parent) {
        place.Left += form.Layout().PlaceOf(parent).Left;
        place.Top += form.Layout().PlaceOf(parent).Top;
    }
    return place;
}

TEST_F(Win32WindowsTest, every_control_lies_where_the_table_and_its_layout_place_it) {
    for (const forms::Form* form :
         {static_cast<const forms::Form*>(&Warning()), static_cast<const forms::Form*>(&Main()),
          static_cast<const forms::Form*>(&Prog())}) {
        Win32FormWindow& window = Window(*form);
        // At scale 1 a unit of the table is one pixel, so the sizes and places below compare
        // without conversion. On another scale the figures would mean nothing, hence the fatal
        // check.
        ASSERT_DOUBLE_EQ(window.Scale(), 1.0) << "the test expects a 96-dpi screen";
        RECT client;
        ::GetClientRect(window.Handle(), &client);
        EXPECT_EQ(client.right, form->Table().ClientSize.Width) << form->Table().Name;
        EXPECT_EQ(client.bottom, form->Table().ClientSize.Height) << form->Table().Name;
        for (const forms::ControlEntry& control : form->Table().Controls) {
            // A timer is in the table like a control but has nothing drawn on the window to
            // measure.
            if (control.Kind == forms::ControlKind::kTimer) {
                continue;
            }
            // GetWindowRect answers in screen coordinates. MapWindowPoints takes the rectangle as
            // its two corner points, hence the count of 2, and moves them to the client area,
            // where the layout counts from.
            RECT drawn;
            ::GetWindowRect(window.Control(control.Id), &drawn);
            ::MapWindowPoints(HWND_DESKTOP, window.Handle(), reinterpret_cast<POINT*>(&drawn), 2);
            const forms::Rect wanted = OnWindow(*form, control.Id);
            const std::string name = form->Table().Name + "." + control.Name;
            // Two pixels either way are allowed: a control wanted at 100 passes from 98 to 102.
            EXPECT_NEAR(drawn.left, wanted.Left, 2) << name;
            EXPECT_NEAR(drawn.top, wanted.Top, 2) << name;
            EXPECT_NEAR(drawn.right - drawn.left, wanted.Width, 2) << name;
            EXPECT_NEAR(drawn.bottom - drawn.top, wanted.Height, 2) << name;
        }
    }
    // Where no text needs more room than designed, the table's own places.
    for (const ControlId id :
         {forms::ProgFormControls::StatusLabel, forms::ProgFormControls::ProgressBar,
          forms::ProgFormControls::CloseButton}) {
        const forms::Rect design = Prog().Table()[id].Place;
        const forms::Rect placed = Prog().Layout().PlaceOf(id);
        EXPECT_NEAR(placed.Left, design.Left, 2) << Prog().Table()[id].Name;
        EXPECT_NEAR(placed.Top, design.Top, 2) << Prog().Table()[id].Name;
        EXPECT_NEAR(placed.Width, design.Width, 2) << Prog().Table()[id].Name;
    }
}

TEST_F(Win32WindowsTest, the_confirmed_word_opens_the_main_window_with_the_catalog) {
    Window(Warning()).Show();
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix and
    // leaves the version number open.
    EXPECT_EQ(Utf8(TextOf(Window(Warning()).Handle())).rfind("Brelo Ostra Version ", 0), 0u);
    const std::wstring memo = TextOf(Control(Warning(), forms::WarningFormControls::Memo));
    EXPECT_NE(memo.find(L"DEMO - BRELO KD Firmware Programmer\r\n"), std::wstring::npos);

    ::SendMessageW(Control(Warning(), forms::WarningFormControls::Edit), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(L"yes"));
    std::wstring caption;
    std::wstring firstGroup;
    // The click on OK below returns only after the main window has closed, so everything to be
    // learned about the open window is read in here. Closing it from the check is what lets the
    // click return.
    OnceModal([&] {
        if (!Window(Main()).Visible()) {
            return false;
        }
        caption = TextOf(Window(Main()).Handle());
        firstGroup = TreeItemText(Control(Main(), forms::MainFormControls::TreeView), TVGN_ROOT);
        ::SendMessageW(Window(Main()).Handle(), WM_CLOSE, 0, 0);
        return true;
    });
    ::SendMessageW(Control(Warning(), forms::WarningFormControls::BtnOk), BM_CLICK, 0, 0);
    EXPECT_EQ(caption, L"BRELO Ostra");
    EXPECT_EQ(firstGroup, L"Amplifiers");
    EXPECT_FALSE(Window(Main()).Visible());
    EXPECT_FALSE(Window(Warning()).Visible());
}

TEST_F(Win32WindowsTest, the_word_typed_into_the_freshly_shown_dialog_opens_the_main_window) {
    Window(Warning()).Show();
    HWND edit = Control(Warning(), forms::WarningFormControls::Edit);
    EXPECT_TRUE(PumpUntil([&] { return ::GetFocus() == edit; }))
        << "the dialog opened without the keyboard in its word field";

    bool mainSeen = false;
    HWND focusInMain = nullptr;
    // The focus is read on the first tick that finds the main window visible, before its close is
    // posted.
    OnceModal([&] {
        if (!Window(Main()).Visible()) {
            return false;
        }
        mainSeen = true;
        focusInMain = ::GetFocus();
        ::PostMessageW(Window(Main()).Handle(), WM_CLOSE, 0, 0);
        return true;
    });
    // The keys are only queued here. PumpUntil below dispatches them, and Enter then opens the
    // main window from within that pumping, where the check finds it.
    PressKeys({'Y', 'E', 'S', VK_RETURN});
    EXPECT_TRUE(PumpUntil([&] { return mainSeen && !Window(Main()).Visible(); }));
    // The check refers to local variables of this test. If Enter never opened the window it is
    // still armed, and must be dropped before those variables go.
    whileModal = nullptr;
    EXPECT_EQ(TextOf(edit), L"yes");
    EXPECT_TRUE(mainSeen) << "Enter did not press OK";
    EXPECT_EQ(focusInMain, Control(Main(), forms::MainFormControls::TreeView));
}

TEST_F(Win32WindowsTest, tab_and_the_arrow_keys_move_in_the_main_window) {
    ShowMain();
    HWND tree = Control(Main(), forms::MainFormControls::TreeView);
    ASSERT_TRUE(PumpUntil([&] { return ::GetFocus() == tree; }))
        << "the main window opened without the keyboard in its tree";
    // The code puts the selection on a known item, so that one step down and one up have a
    // definite result.
    SendCode(Window(Main()).Handle(), 0, "K71xV");
    ASSERT_EQ(SelectedTreeText(tree), L"KD-7 amplifier main board");

    // Real key input arrives through the system some time later, so the result is waited for and
    // not read at once. Each step is awaited before the next key, or the two could not be told
    // apart.
    PressKeys({VK_DOWN});
    EXPECT_TRUE(PumpUntil([&] { return SelectedTreeText(tree) == L"KD-7 front panel"; }))
        << Utf8(SelectedTreeText(tree));
    PressKeys({VK_UP});
    EXPECT_TRUE(PumpUntil([&] { return SelectedTreeText(tree) == L"KD-7 amplifier main board"; }))
        << Utf8(SelectedTreeText(tree));
    // The tree is last in the tab order: Tab goes round to its first control.
    PressKeys({VK_TAB});
    HWND update = Control(Main(), forms::MainFormControls::ButtonUpdate);
    EXPECT_TRUE(PumpUntil([&] { return ::GetFocus() == update; }));
    PressKeys({VK_TAB});
    HWND exit = Control(Main(), forms::MainFormControls::ExitButton);
    EXPECT_TRUE(PumpUntil([&] { return ::GetFocus() == exit; }));
}

TEST_F(Win32WindowsTest, a_window_activated_again_gives_the_keyboard_back_where_it_was) {
    ShowMain();
    HWND tree = Control(Main(), forms::MainFormControls::TreeView);
    ASSERT_TRUE(PumpUntil([&] { return ::GetFocus() == tree; }));
    // The focus is moved off the tree first. The tree has it when the window opens, so coming back
    // to the tree would not show that the last place was remembered.
    PressKeys({VK_TAB});
    HWND update = Control(Main(), forms::MainFormControls::ButtonUpdate);
    ASSERT_TRUE(PumpUntil([&] { return ::GetFocus() == update; }));

    // Another window takes the keyboard, then the user comes back.
    HWND other =
        ::CreateWindowExW(0, WC_EDITW, L"elsewhere", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                          100, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    ::SetForegroundWindow(other);
    EXPECT_TRUE(PumpUntil([&] { return ::GetActiveWindow() == other; }));
    // Proves that the focus really left the button; without this the last check could pass
    // although nothing had changed.
    EXPECT_NE(::GetFocus(), update);
    ::SetForegroundWindow(Window(Main()).Handle());
    EXPECT_TRUE(PumpUntil([&] { return ::GetFocus() == update; }))
        << "the keyboard did not come back to the button that had it";
    ::DestroyWindow(other);
}

TEST_F(Win32WindowsTest, a_wrong_word_closes_the_dialog_and_ends_the_program) {
    Window(Warning()).Show();
    ::SendMessageW(Control(Warning(), forms::WarningFormControls::Edit), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(L"nein"));
    ::SendMessageW(Control(Warning(), forms::WarningFormControls::BtnOk), BM_CLICK, 0, 0);
    EXPECT_FALSE(Window(Warning()).Visible());
    EXPECT_FALSE(Window(Main()).Visible());
    // A filter of WM_QUIT alone finds the posted end of the program without dispatching anything
    // else. The windows being hidden would not prove that the program ends.
    MSG msg;
    EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(Win32WindowsTest, a_version_code_sent_to_either_window_selects_its_item) {
    ShowMain();
    HWND tree = Control(Main(), forms::MainFormControls::TreeView);
    // The answer is 1 for data that is ignored as well, so it says nothing about success; the
    // selected item has to be read each time.
    EXPECT_EQ(SendCode(windows_->ApplicationHandle(), 0, "K71xV"), 1);
    EXPECT_EQ(SelectedTreeText(tree), L"KD-7 amplifier main board");
    EXPECT_EQ(SendCode(Window(Main()).Handle(), 0, "RT2xV"), 1);
    EXPECT_EQ(SelectedTreeText(tree), L"RT-2 tuner board");
    // Any other data is answered and changes nothing.
    EXPECT_EQ(SendCode(windows_->ApplicationHandle(), 7, "K71xV"), 1);
    EXPECT_EQ(SendCode(Window(Main()).Handle(), 0, "none"), 1);
    EXPECT_EQ(SelectedTreeText(tree), L"RT-2 tuner board");
    // Only the application window carries the title alone before the main window is shown.
    EXPECT_EQ(TextOf(windows_->ApplicationHandle()), L"BRELO Ostra");
}

TEST_F(Win32WindowsTest, a_selected_item_shows_its_text_and_picture_from_a_non_ascii_folder) {
    ShowMain();
    HWND tree = Control(Main(), forms::MainFormControls::TreeView);
    for (const char* code : {"K71xV", "K7PxV"}) {  // a PNG and a JPEG
        // Selecting an item only starts the delay after which its text and picture appear. Sending
        // the timer's message by hand, with the control's id plus the base as its number, skips
        // that wait.
        SendCode(Window(Main()).Handle(), 0, code);
        ::SendMessageW(Window(Main()).Handle(), WM_TIMER,
                       forms::MainFormControls::ChangeDelay + Win32FormWindow::kControlIdBase, 0);
        EXPECT_TRUE(::IsWindowVisible(Control(Main(), forms::MainFormControls::Image))) << code;
        EXPECT_EQ(TextOf(Control(Main(), forms::MainFormControls::ImagePanel)), L"") << code;
    }
    EXPECT_EQ(SelectedTreeText(tree), L"KD-7 front panel");
    const std::wstring memo = TextOf(Control(Main(), forms::MainFormControls::Memo));
    EXPECT_NE(memo.find(L"Application Version: K7P-V"), std::wstring::npos) << Utf8(memo);
}

TEST_F(Win32WindowsTest, an_update_on_the_simulator_runs_from_the_main_window_and_is_recorded) {
    ShowMainOnSimulator();
    std::wstring status;
    std::wstring log;
    std::wstring chip;
    // The button reads "Close" only when the run has ended, so the texts are taken from a finished
    // run. The click posted afterwards closes the window and lets the click on the update button
    // return.
    OnceModal([&] {
        HWND button = Control(Prog(), forms::ProgFormControls::CloseButton);
        if (!Window(Prog()).Visible() || TextOf(button) != L"Close") {
            return false;
        }
        status = TextOf(Control(Prog(), forms::ProgFormControls::StatusLabel));
        log = TextOf(Control(Prog(), forms::ProgFormControls::Memo));
        chip = TextOf(Control(Prog(), forms::ProgFormControls::ChipLabel));
        ::PostMessageW(button, BM_CLICK, 0, 0);
        return true;
    });
    ::SendMessageW(Control(Main(), forms::MainFormControls::ButtonUpdate), BM_CLICK, 0, 0);
    EXPECT_FALSE(Window(Prog()).Visible());
    EXPECT_NE(log.find(L"done without any problem."), std::wstring::npos) << Utf8(log);
    EXPECT_EQ(chip, L"ATmega644P");
    // The log is opened after the window has closed, when the run has been recorded.
    std::ifstream record(environment_.RunRecordFile);
    const std::string records((std::istreambuf_iterator<char>(record)), {});
    EXPECT_NE(records.find("kd7_main.hex"), std::string::npos) << records;
    EXPECT_FALSE(status.empty());
}

TEST_F(Win32WindowsTest, abort_ends_a_run_at_its_next_step) {
    ShowMainOnSimulator();
    bool aborted = false;
    bool boxSeen = false;
    bool closeClicked = false;
    std::wstring log;
    // The check moves through stages, one tick at a time: wait for the erase, click to abort,
    // answer the box, wait for the button to read "Close", click again, and wait for the window to
    // go. It returns true only in that last stage, since a box has to be answered whenever it
    // turns up.
    OnceModal([&] {
        // The board is left erased: a box says so, and nothing goes on until it is answered.
        if (AnswerShownBox()) {
            boxSeen = true;
            return false;
        }
        // After the second click nothing more is pressed, or a further click could reach a window
        // that is already closing.
        if (closeClicked) {
            return !Window(Prog()).Visible();
        }
        HWND button = Control(Prog(), forms::ProgFormControls::CloseButton);
        if (!Window(Prog()).Visible()) {
            return false;
        }
        log = TextOf(Control(Prog(), forms::ProgFormControls::Memo));
        // The click arrives while the run is busy on the user's thread.
        if (!aborted && log.find(L"erasing chip") != std::wstring::npos) {
            ::PostMessageW(button, BM_CLICK, 0, 0);
            aborted = true;
            return false;
        }
        // The same button aborts while the run goes on and closes afterwards, so its text decides
        // which meaning a click would have.
        if (TextOf(button) != L"Close") {
            return false;
        }
        ::PostMessageW(button, BM_CLICK, 0, 0);
        closeClicked = true;
        return false;
    });
    ::SendMessageW(Control(Main(), forms::MainFormControls::ButtonUpdate), BM_CLICK, 0, 0);
    whileModal = nullptr;
    // If the erase was never seen, the run was not interrupted and the checks below would judge an
    // ordinary run.
    ASSERT_TRUE(aborted);
    EXPECT_TRUE(boxSeen);
    EXPECT_EQ(log.find(L"done without any problem."), std::wstring::npos) << Utf8(log);
    EXPECT_EQ(TextOf(Control(Prog(), forms::ProgFormControls::StatusLabel)), L"Aborted.");
}

// Each key or message a user might send at the question, and whether it may answer it.
TEST_F(Win32WindowsTest, the_question_has_no_default_and_only_a_button_answers_it) {
    ShowMain();
    // Both answers are tried, so a question that returned the same value whichever button was
    // pressed would fail in one of the rounds.
    for (const bool putBack : {true, false}) {
        std::wstring text;
        std::vector<std::wstring> buttons;
        bool defaultSeen = false;
        bool survivedKeys = false;
        int polls = 0;
        OnceModal([&] {
            HWND box = ::FindWindowW(kChoiceBoxClass, nullptr);
            if (box == nullptr || !::IsWindowVisible(box)) {
                return false;
            }
            // Enter and Escape as the keyboard sends them, and the close box.
            if (polls == 0) {
                for (const WPARAM key : {VK_RETURN, VK_ESCAPE}) {
                    ::PostMessageW(::GetFocus(), WM_KEYDOWN, key, 0);
                    ::PostMessageW(::GetFocus(), WM_KEYUP, key, 0);
                }
                ::PostMessageW(box, WM_CLOSE, 0, 0);
                ::PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            // The messages are posted on the first tick and the box is judged on the fifth.
            // Windows delivers a timer only when no posted message is waiting, so the box has
            // handled them by then.
            if (++polls < 5) {
                return false;  // the keys have had their turn
            }
            // Reached only if the box is still there after the keys and the close requests. Had
            // one of them answered it, this would stay false and fail below.
            survivedKeys = true;
            HWND answer = nullptr;
            // Walks the direct children in their window order, so the buttons are collected in
            // that order and the comparison below checks their sequence as well as their texts.
            for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr;
                 child = ::GetWindow(child, GW_HWNDNEXT)) {
                wchar_t kind[32] = {};
                ::GetClassNameW(child, kind, 32);
                if (std::wstring(kind) == L"Button") {
                    buttons.push_back(TextOf(child));
                    defaultSeen |= (::GetWindowLongW(child, GWL_STYLE) & BS_DEFPUSHBUTTON) != 0;
                    if (TextOf(child) == (putBack ? L"Put it back" : L"Keep blank")) {
                        answer = child;
                    }
                } else if (!TextOf(child).empty()) {
                    text = TextOf(child);
                }
            }
            if (answer != nullptr) {
                ::PostMessageW(answer, BM_CLICK, 0, 0);
            }
            return true;
        });
        const bool answer = Window(Main()).AskChoice("BRELO Ostra", "Put its EEPROM back?",
                                                     "Put it back", "Keep blank");
        EXPECT_TRUE(survivedKeys);
        EXPECT_EQ(answer, putBack);
        EXPECT_EQ(text, L"Put its EEPROM back?");
        EXPECT_EQ(buttons, (std::vector<std::wstring>{L"Put it back", L"Keep blank"}));
        EXPECT_FALSE(defaultSeen);
        // A modal question disables its owner while it is open; an owner left disabled would take
        // no more input.
        EXPECT_TRUE(::IsWindowEnabled(Window(Main()).Handle()));
    }
}

TEST_F(Win32WindowsTest, a_logoff_during_a_run_stops_it_records_it_and_ends_the_program) {
    ShowMainOnSimulator();
    HWND application = windows_->ApplicationHandle();
    // No run: the session may end.
    EXPECT_EQ(::SendMessageW(application, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    // Neither TRUE nor FALSE, so a run in which the question was never put fails the comparison
    // below.
    LRESULT duringRun = -1;
    bool boxSeen = false;
    OnceModal([&] {
        if (AnswerShownBox()) {
            boxSeen = true;
            return false;
        }
        if (!Window(Prog()).Visible()) {
            return false;
        }
        const std::wstring log = TextOf(Control(Prog(), forms::ProgFormControls::Memo));
        if (log.find(L"erasing chip") == std::wstring::npos) {
            return false;
        }
        // The system's question arrives in the middle of the run, on the same thread. The refusal
        // gives the run time to stop and write its record, after which the program ends by itself.
        duringRun = ::SendMessageW(application, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
        return true;
    });
    ::SendMessageW(Control(Main(), forms::MainFormControls::ButtonUpdate), BM_CLICK, 0, 0);
    whileModal = nullptr;
    EXPECT_EQ(duringRun, FALSE);
    // Nobody may be left to answer a box: the windows close and the program ends.
    EXPECT_FALSE(boxSeen);
    EXPECT_FALSE(Window(Prog()).Visible());
    EXPECT_FALSE(Window(Main()).Visible());
    MSG msg;
    EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    std::ifstream record(environment_.RunRecordFile);
    const std::string records((std::istreambuf_iterator<char>(record)), {});
    // The record has to say that the chip was erased and to name the saved EEPROM file, since
    // nobody saw a message about the state of the board.
    EXPECT_NE(records.find("\"erased\":true"), std::string::npos) << records;
    EXPECT_NE(records.find(".eep.hex"), std::string::npos) << records;
    // The run is over: the next logoff goes through.
    EXPECT_EQ(::SendMessageW(application, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
}

// If the count cannot be read, the control answers with CB_ERR, which is negative, and the list
// comes back empty.
std::vector<std::wstring> ComboItems(HWND box) {
    std::vector<std::wstring> items;
    const auto count = ::SendMessageW(box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[128] = {};
        ::SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.emplace_back(text);
    }
    return items;
}

// Sends what the system sends when a port comes or goes. The structure declares room for one
// character of the name, so 16 more are added behind it; longer names would run past the buffer.
// The message is sent, so the pointer stays good while it is handled.
LRESULT AnnouncePort(HWND window, WPARAM event, const wchar_t* name) {
    std::vector<unsigned char> bytes(sizeof(DEV_BROADCAST_PORT_W) + 16 * sizeof(wchar_t), 0);
    auto* port = reinterpret_cast<DEV_BROADCAST_PORT_W*>(bytes.data());
    port->dbcp_size = static_cast<DWORD>(bytes.size());
    port->dbcp_devicetype = DBT_DEVTYP_PORT;
    wcscpy(port->dbcp_name, name);
    return ::SendMessageW(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(port));
}

TEST_F(Win32WindowsTest, the_port_box_follows_ports_the_system_announces) {
    // Names no Wine prefix maps to a device, which the box would keep when pulled out.
    std::vector<SerialPortInfo> machine{{"COM41", {}, {}, {}, {}, false}};
    // The lambda refers to the local list, so a change to machine shows up at the next listing.
    // The test changes the list first and then announces the port, because the box is filled from
    // the list.
    environment_.ListPorts = [&] { return machine; };
    environment_.WatchPorts = WatchSerialPorts;
    memory_.Port = "COM41";
    ShowMain();
    HWND box = Control(Main(), forms::MainFormControls::PortBox);
    EXPECT_EQ(ComboItems(box), std::vector<std::wstring>{L"COM41"});

    RECT closed;
    ::GetWindowRect(box, &closed);
    machine.push_back({"COM47", "FTDI", "USB Serial Port", "A50285BI", {}, true});
    AnnouncePort(windows_->ApplicationHandle(), DBT_DEVICEARRIVAL, L"COM47");
    EXPECT_EQ(ComboItems(box), (std::vector<std::wstring>{L"COM41", L"COM47"}));
    EXPECT_EQ(TextOf(box), L"COM41");  // the port in use stays chosen
    // The open list makes room for what the adapter is, beside its name.
    EXPECT_GT(::SendMessageW(box, CB_GETDROPPEDWIDTH, 0, 0), closed.right - closed.left);

    // This time the port in use goes, so the box cannot keep its choice and moves to the one that
    // is left.
    machine.erase(machine.begin());
    AnnouncePort(windows_->ApplicationHandle(), DBT_DEVICEREMOVECOMPLETE, L"COM41");
    EXPECT_EQ(ComboItems(box), std::vector<std::wstring>{L"COM47"});
    EXPECT_EQ(TextOf(box), L"COM47");
}

TEST_F(Win32WindowsTest, another_catalog_is_named_at_the_foot_and_the_controls_keep_their_room) {
    // The old windows go first, so that two sets never exist at once; the new set is then built
    // with the note in place.
    windows_.reset();
    environment_.CatalogNote = "catalog C:\\Pr\u00fcfplatz\\ostra.INI";
    windows_ = std::make_unique<ProgramWindows>(environment_, toolkit_);
    ShowMain();
    Win32FormWindow& main = Window(Main());
    ASSERT_NE(main.FootNote(), nullptr);
    wchar_t text[128] = {};
    ::SendMessageW(main.FootNote(), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, L"Showing the catalog C:\\Pr\u00fcfplatz\\ostra.INI");
    EXPECT_EQ(TextOf(main.Handle()), L"BRELO Ostra");

    RECT client;
    ::GetClientRect(main.Handle(), &client);
    RECT foot;
    ::GetWindowRect(main.FootNote(), &foot);
    ::MapWindowPoints(HWND_DESKTOP, main.Handle(), reinterpret_cast<POINT*>(&foot), 2);
    // The foot fills the room between the designed height and the real bottom edge. The client
    // area has therefore grown by the foot's height, and the controls have given up none of
    // theirs.
    EXPECT_EQ(foot.bottom, client.bottom);
    EXPECT_EQ(foot.top, Main().Table().ClientSize.Height);
    RECT exit;
    ::GetWindowRect(Control(Main(), forms::MainFormControls::ExitButton), &exit);
    ::MapWindowPoints(HWND_DESKTOP, main.Handle(), reinterpret_cast<POINT*>(&exit), 2);
    EXPECT_NEAR(exit.top, OnWindow(Main(), forms::MainFormControls::ExitButton).Top, 2);
    EXPECT_LT(exit.bottom, foot.top);
}

TEST(Win32TreeTest, the_tree_reports_its_selection_as_the_forms_rely_on) {
    Win32Toolkit toolkit;
    // The contract check returns a list of breaches, so a failure prints each one and not just
    // that there was one.
    EXPECT_THAT(formstest::TreeEventContractBreaches(toolkit), testing::IsEmpty());
}

TEST(SettingsPortMemoryTest, the_port_lives_in_the_users_registry_value_ComPort) {
    SettingsPortMemory memory;
    memory.Write("COM7");
    wchar_t value[32] = {};
    // Given and returned in bytes, not characters: 64 for this buffer of 32. The type filter
    // accepts only a string value, so a port stored as another type would fail.
    DWORD size = sizeof value;
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\BRELO\\KD-Programmer", L"ComPort",
                             RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(value, L"COM7");
    EXPECT_EQ(memory.Read(), "COM7");
    // An empty port has to read back as empty and not as the earlier COM7.
    memory.Write("");
    EXPECT_EQ(memory.Read(), "");
}

}  // namespace
}  // namespace ostra::ui
