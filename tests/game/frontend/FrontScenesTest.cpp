/*
 * Tests for the front-end scenes: the load scene's bar width, the selection scene's day index and
 * mode buttons, the splash scene's picture lookup and branding timings, and the new-player name
 * dialog. Fixtures that read files first make a folder, switch the working directory into it and
 * switch back before deleting it, so relative paths such as "splash/..." or "resources.xml"
 * resolve there. Dialog tests build the shared dialog world in SetUp and tear it down last.
 * GameMode, the player manager, the resource manager and the task manager are process-wide, so
 * each fixture restores or releases them in TearDown.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "framework/core/app/MessageData.h"
#include "framework/core/app/TaskManager.h"
#include "framework/core/data/PlayerManager.h"
#include "framework/core/data/DataTestSupport.h"
#include "framework/core/files/ResourceManagerWin32.h"
#include "framework/core/object/SmartPtr.h"
#include "framework/core/properties/PropertyNode.h"
#include "framework/scene/AnimTree.h"
#include "framework/scene/Button.h"
#include "framework/scene/SceneManager.h"
#include "framework/sound/ResourceSound.h"
#include "framework/sound/Sound.h"
#include "game/frontend/DialogNameInput.h"
#include "game/frontend/LoadScene.h"
#include "game/frontend/SceneSplash.h"
#include "game/frontend/SelectionScene.h"
#include "game/words/GameMode.h"
#include "sound/include/osnd.h"
#include "tests/framework/scene/SpriteTestSupport.h"
#include "tests/framework/sound/SoundFixture.h"
#include "tests/game/frontend/DialogTestSupport.h"
#include "tests/game/frontend/MixedSound.h"

namespace front_scenes_test {

using namespace Qmv2;

namespace {

// Builds a time_t from UTC calendar fields: tm_year counts from 1900 and tm_mon from zero, and
// timegm reads the fields as UTC, so the result does not depend on the machine's time zone as
// mktime's would.
std::time_t Utc(int year, int month, int day, int hour, int minute, int second)
{
    // Value-initialised so every field not set below, such as tm_isdst, is zero.
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    return timegm(&when);
}

TEST(LoadSceneBar, GrowsFromTheFirstProgressSeenAndNeverLeavesTheBar)
{
    // The bar fills the part of the load left after the first progress seen: with start 0.2 and
    // progress 0.6, (0.6 - 0.2) / (1 - 0.2) = 0.5, so 200 of 400.
    EXPECT_FLOAT_EQ(LoadScene::BarWidth(400.0f, 0.2f, 0.2f), 0.0f);
    EXPECT_FLOAT_EQ(LoadScene::BarWidth(400.0f, 0.2f, 0.6f), 200.0f);
    EXPECT_FLOAT_EQ(LoadScene::BarWidth(400.0f, 0.2f, 1.0f), 400.0f);
    // Progress reset below the start, or loading already over when the
    // scene came: no negative width, no division by zero.
    EXPECT_FLOAT_EQ(LoadScene::BarWidth(400.0f, 0.5f, 0.1f), 0.0f);
    // Start at 1.0 leaves nothing to grow over; the expected answer is the full width.
    EXPECT_FLOAT_EQ(LoadScene::BarWidth(400.0f, 1.0f, 1.0f), 400.0f);
    // Progress past 1.0 is held at the full width.
    EXPECT_FLOAT_EQ(LoadScene::BarWidth(400.0f, 0.0f, 1.5f), 400.0f);
}

TEST(SelectionSceneDay, WordOfTheDayCountsWholeUtcDaysFromTheFirstDay)
{
    // 2008-09-03 is day zero, and every second of that UTC day maps to it.
    EXPECT_EQ(SelectionScene::DayIndex(Utc(2008, 9, 3, 0, 0, 0)), 0);
    EXPECT_EQ(SelectionScene::DayIndex(Utc(2008, 9, 3, 23, 59, 59)), 0);
    EXPECT_EQ(SelectionScene::DayIndex(Utc(2008, 9, 4, 0, 0, 0)), 1);
    // 2025 is not a leap year, so one calendar year apart at the same hour is exactly 365 days.
    EXPECT_EQ(SelectionScene::DayIndex(Utc(2026, 1, 1, 12, 0, 0)) - SelectionScene::DayIndex(Utc(2025, 1, 1, 12, 0, 0)),
              365);
}

// Runs in a folder of its own, as the program runs in its data folder.
class SplashPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name keeps concurrent runs from sharing one folder.
        folder = std::filesystem::temp_directory_path() / ("qmv_splash_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "splash");
        previous = std::filesystem::current_path();
        // SceneSplash looks its pictures up by relative path, so the folder must be current before
        // any test body runs.
        std::filesystem::current_path(folder);
    }
    void TearDown() override
    {
        // The old directory is restored before the folder is removed, so the process is never left
        // inside a deleted directory.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    static void Touch(const std::string& name, const std::string& text = "x")
    {
        // The temporary stream writes the text and closes at the end of the statement, so the file
        // is complete before the next line reads it.
        std::ofstream(name) << text;
    }

    std::filesystem::path folder;
    std::filesystem::path previous;
};

TEST_F(SplashPictures, JpegBeforePngAndTheFirstGapEndsTheNumbering)
{
    Touch("splash/splash1.jpg");
    Touch("splash/splash1.png");
    Touch("splash/splash2.png");
    Touch("splash/splash4.jpg");
    // With both splash1.jpg and splash1.png present, the jpeg wins.
    EXPECT_EQ(SceneSplash::PictureFile(1), "splash/splash1.jpg");
    EXPECT_EQ(SceneSplash::PictureFile(2), "splash/splash2.png");
    // splash3 is missing, so number 3 gives an empty name even though splash4.jpg exists.
    EXPECT_EQ(SceneSplash::PictureFile(3), "");
}

TEST_F(SplashPictures, BrandingTimingsApplyAndAnUnreadablePictureEndsTheSequence)
{
    // The branding file overrides the fade and display times and turns the animation off.
    Touch("splash/branding.xml", R"(<Node id="branding"><Integer id="SPLASH_FADE_TIME">250</Integer>)"
                                 R"(<Integer id="SPLASH_DISPLAY_TIME">900</Integer>)"
                                 R"(<String id="SHOW_ORVENDALE_ANIMATION">false</String></Node>)");
    // A png whose contents are not an image: it is found by name but must not count as a picture.
    Touch("splash/splash1.png", "not a picture");
    SmartPtr<PropertyNode> empty(new PropertyNode("scene"));
    SmartPtr<SceneSplash> splash(new SceneSplash(empty.Get()));
    splash->Load();
    EXPECT_EQ(splash->GetFadeTime(), 250);
    EXPECT_EQ(splash->GetDisplayTime(), 900);
    EXPECT_FALSE(splash->GetShowAnimation());
    EXPECT_EQ(splash->GetImageCount(), 0);
    // With the animation off and no readable picture, the scene is finished straight after Load.
    EXPECT_TRUE(splash->IsFinished()) << "no animation and no readable picture: nothing is left to show";
}

TEST_F(SplashPictures, WithoutBrandingTheAnimationGetsItsTurnFirst)
{
    SmartPtr<PropertyNode> empty(new PropertyNode("scene"));
    SmartPtr<SceneSplash> splash(new SceneSplash(empty.Get()));
    splash->Load();
    // Without a branding file the defaults are 500 for the fade and 1700 for the display.
    EXPECT_EQ(splash->GetFadeTime(), 500);
    EXPECT_EQ(splash->GetDisplayTime(), 1700);
    EXPECT_FALSE(splash->IsFinished()) << "the scene's own content plays before the sequence ends";
    // There are no pictures, so moving past the animation ends the sequence.
    splash->ShowNextImage();
    EXPECT_TRUE(splash->IsFinished());
}

class SelectionModes : public ::testing::Test {
protected:
    void SetUp() override { frontendtest::SetUpDialogWorld(); }
    void TearDown() override
    {
        // The mode is global and the tests change it; it is put back to timed so later tests see
        // the usual mode.
        GameMode::Set(GameMode::kTimed);
        frontendtest::TearDownDialogWorld();
    }
};

// The scene built from its data, as the program builds it: its bar starts
// hidden and its logo spells itself out after half a second.
TEST_F(SelectionModes, TheLoadScenesBarStartsEmptyAndItsLogoSpellsItself)
{
    // Built by name from the scene data the dialog world loads, the way the program builds its
    // scenes.
    Scene* made = SceneManager::GetInstance()->CreateScene("SCENE_LOAD", std::string());
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsOfType(&LoadScene::s_Type));
    made->Load();
    auto* bar = static_cast<Sprite*>(made->FindChild("PROGRESS_BAR", true));
    auto* logo = static_cast<Sprite*>(made->FindChild("LOGO", true));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(bar->GetClipPolygon(), nullptr) << "the bar is clipped from the start";
    EXPECT_FLOAT_EQ(bar->GetClipPolygon()->GetBounds().width, 0.0f);

    // The logo's picture is replaced so the test controls its frames; the last frame expected
    // below is 7.
    SmartPtr<Image> spelled = scenetest::MakeImage(8, 480, 80);
    logo->SetImage(spelled.Get());
    logo->SetFrame(0);
    made->Activate();
    // Four steps of 100 ms are 400 ms, still short of the half-second wait.
    for (int step = 0; step < 4; ++step) {
        AnimTree::UpdateTree(made->GetAnimations(), 100u);
    }
    EXPECT_EQ(logo->GetFrame(), 0) << "the logo waits half a second";
    // Fourteen more steps bring the total to 1800 ms, enough for the logo to reach its last frame
    // and stop there.
    for (int step = 0; step < 14; ++step) {
        AnimTree::UpdateTree(made->GetAnimations(), 100u);
    }
    EXPECT_EQ(logo->GetFrame(), 7) << "then it steps to its last frame and stays";
    // The scene is removed so later tests do not find it in the manager.
    SceneManager::GetInstance()->RemoveScene(made);
}

TEST_F(SelectionModes, AModeSetsTheCurrentModeAndGoesOnlyToASceneThatExists)
{
    SceneManager* scenes = SceneManager::GetInstance();
    // Only the game scene exists, so the Blitz and trophy requests below have nowhere to go.
    Scene* game = scenes->CreateScene("SCENE_GAME", std::string());
    ASSERT_NE(game, nullptr);
    SmartPtr<PropertyNode> empty(new PropertyNode("scene"));
    SmartPtr<SelectionScene> menu(new SelectionScene(empty.Get()));

    // The mode changes even when its scene is missing; only the scene change is skipped.
    menu->StartBlitz();
    EXPECT_EQ(GameMode::Get(), GameMode::kBlitz);
    EXPECT_EQ(scenes->GetPendingScene(), nullptr) << "no Blitz scene: the menu stays";
    EXPECT_EQ(scenes->GetTransition(), nullptr);

    menu->StartWordOfDay();
    EXPECT_EQ(GameMode::Get(), GameMode::kWordOfTheDay);
    EXPECT_EQ(scenes->GetPendingScene(), game);
    EXPECT_NE(scenes->GetTransition(), nullptr);

    menu->StartTrophy();
    EXPECT_EQ(GameMode::Get(), GameMode::kWordOfTheDay) << "the trophy room keeps the mode";
    // A failed request leaves the pending scene from the word-of-the-day request in place.
    EXPECT_EQ(scenes->GetPendingScene(), game) << "no trophy room: the earlier request stands";
}

}  // namespace

namespace {

class NameInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        frontendtest::SetUpDialogWorld();
        // Each test gets a data folder named after itself, so player files from one test never
        // reach another.
        scope = std::make_unique<QmvTest::DataFolderScope>(
            std::string("FrontendNameInput_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder is new, so loading finds no players and the dialog opens as for the first
        // player.
        PlayerManager::Create("3")->LoadPlayers();
        SmartPtr<PropertyNode> empty(new PropertyNode("scene"));
        // Held by the fixture's SmartPtr; TearDown drops it before the player manager and the data
        // folder go.
        scene = new Scene(empty.Get());
    }
    void TearDown() override
    {
        scene = nullptr;
        PlayerManager::ReleaseInstance();
        scope.reset();
        frontendtest::TearDownDialogWorld();
    }
    DialogNameInput* Open()
    {
        return frontendtest::OpenDialog<DialogNameInput>(*scene, "DIALOG_NEWPLAYER");
    }
    static bool OkEnabled(DialogNameInput* dialog)
    {
        // A missing OK button counts as disabled.
        auto* ok = static_cast<Button*>(dialog->FindChild("BUTTON_OK", true));
        return ok != nullptr && ok->IsEnabled();
    }

    std::unique_ptr<QmvTest::DataFolderScope> scope;
    SmartPtr<Scene> scene;
};

// The resources of a test that plays the tick: a tick file and the section
// that names it, in the test's data folder, read from there as the program
// reads its own from its folder; and a task manager to count the frames.
class TickResources {
public:
    // The old working directory is saved before the switch so the destructor can restore it.
    explicit TickResources(const std::string& folder) : m_Previous(std::filesystem::current_path())
    {
        std::filesystem::create_directories(std::filesystem::path(folder) / "sounds");
        std::filesystem::current_path(folder);
        // The tick sound is written into the test's folder, where resources.xml points to it.
        QmvTest::WriteWav("sounds/tick.wav", QmvTest::Constant(4410, 8000));
        std::ofstream("resources.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                          "<root><Vector id=\"Sections\"><Node name=\"default\">"
                                          "<Sound id=\"SOUND_TICK\" file=\"sounds/tick.wav\" archive=\"file\" />"
                                          "</Node></Vector></root>\n";
        // The section file is registered and its list loaded, so SOUND_TICK can be fetched from
        // the "default" section.
        ResourceManager* resources = ResourceManagerWin32::Create();
        resources->AddSectionFile("resources.xml");
        resources->LoadSectionList();
        // A task manager is installed so the test can advance frames with Tick.
        TaskManager::SetInstance(new TaskManager());
    }
    ~TickResources()
    {
        // Releases in the reverse order of setup, then returns to the old directory.
        TaskManager::ReleaseInstance();
        ResourceManager::DestroyInstance();
        std::filesystem::current_path(m_Previous);
    }
    TickResources(const TickResources&) = delete;
    TickResources& operator=(const TickResources&) = delete;

    // The channels playing the tick's sample; nothing is mixed in these
    // tests, so every copy started is still playing.
    static int Playing()
    {
        ResourceObject* resource = ResourceManager::GetInstance()->GetResource("SOUND_TICK", "default");
        auto* tick = dynamic_cast<ResourceSound*>(resource);
        // If the resource, its sound or its sample is missing, sample stays null and the loop
        // below does not run, giving 0.
        OSND_SAMPLE* sample = tick != nullptr && tick->GetSound() != nullptr ? tick->GetSound()->GetSample() : nullptr;
        int count = 0;
        for (int channel = 0; sample != nullptr && channel < OSND_GetMaxChannels(); ++channel) {
            // Only channels both playing and holding the tick's own sample are counted.
            if (OSND_IsPlaying(channel) && OSND_GetCurrentSample(channel) == sample) {
                ++count;
            }
        }
        return count;
    }

private:
    std::filesystem::path m_Previous;
};

TEST_F(NameInput, TheFirstPlayerIsNamedWithoutBlanksAndCannotBeCancelled)
{
    DialogNameInput* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->GetEntry(), nullptr);
    GameNode* cancel = dialog->FindChild("BUTTON_CANCEL", true);
    // With no player yet, the cancel button is either absent or marked obsolete.
    EXPECT_TRUE(cancel == nullptr || cancel->IsObsolete()) << "without a player there is nothing to go back to";
    EXPECT_FALSE(OkEnabled(dialog));
    dialog->GetEntry()->SetText(UTF8String(" \t "));
    EXPECT_FALSE(OkEnabled(dialog)) << "blanks are no name";
    // Confirming with blanks only must not create a player.
    dialog->OnCreate();
    EXPECT_EQ(PlayerManager::GetInstance()->GetPlayers().GetCount(), 0);

    // Tab and Escape leave the only field ready for typing.
    dialog->Show();
    // Each key must be handled and leave the entry focused.
    for (const std::int32_t key : {LabelInput::kEndTab, LabelInput::kEndEscape}) {
        KeyboardMessageData press(0, key);
        EXPECT_TRUE(dialog->GetEntry()->OnKeyUp(&press));
        EXPECT_TRUE(dialog->GetEntry()->IsFocused()) << key;
    }
    // Leading and trailing blanks are trimmed, so the stored name is "Ann".
    dialog->GetEntry()->SetText(UTF8String("  Ann "));
    EXPECT_TRUE(OkEnabled(dialog));
    dialog->OnCreate();
    ASSERT_EQ(PlayerManager::GetInstance()->GetPlayers().GetCount(), 1);
    ASSERT_NE(PlayerManager::GetInstance()->GetCurrentPlayer(), nullptr);
    EXPECT_EQ(PlayerManager::GetInstance()->GetCurrentPlayer()->GetName(), "Ann");
    // Creating the player writes the players list; the test checks for the file with the ".!"
    // suffix.
    EXPECT_TRUE(std::filesystem::exists(PlayerManager::GetInstance()->GetPlayersListFile() + ".!"));
}

TEST_F(NameInput, ATakenNameIsRefusedWithANoticeAndTheDialogStays)
{
    DialogNameInput* first = Open();
    ASSERT_NE(first, nullptr);
    first->GetEntry()->SetText(UTF8String("Ann"));
    first->OnCreate();
    // The first dialog is closed so the second opens fresh, now with one player present.
    scene->CloseDialog(first);

    DialogNameInput* second = Open();
    ASSERT_NE(second, nullptr);
    GameNode* cancel = second->FindChild("BUTTON_CANCEL", true);
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->IsObsolete()) << "with a player the dialog may be cancelled";
    second->GetEntry()->SetText(UTF8String("Ann"));
    second->OnCreate();
    EXPECT_EQ(PlayerManager::GetInstance()->GetPlayers().GetCount(), 1);
    // A duplicate name opens the exists notice, adds no player, and leaves the name dialog open.
    EXPECT_NE(scene->FindDialog("CTEXT_PLAYER_EXISTS"), nullptr);
    EXPECT_EQ(scene->FindDialog("DIALOG_NEWPLAYER"), second);
}

// Keys that arrive together in a late frame start one tick: copies started
// in one frame add up sample for sample into a click that clips. Keys of
// later frames tick each, and every key still reaches the name.
TEST_F(NameInput, KeysTypedInOneFrameTickOnceAndEachLaterFrameTicks)
{
    frontendtest::MixedSound sound;
    // Without a running mixer the channel counts below would mean nothing.
    ASSERT_TRUE(sound.IsUp());
    TickResources resources(scope->Folder());
    DialogNameInput* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->GetEntry(), nullptr);
    dialog->Show();
    const auto type = [&](char letter) {
        // The character goes in the first field of the message; the second is left at zero.
        KeyboardMessageData key(static_cast<std::uint32_t>(letter), 0);
        EXPECT_TRUE(dialog->GetEntry()->OnChar(&key)) << letter;
    };

    for (const char letter : std::string("Ann")) {
        type(letter);
    }
    EXPECT_EQ(dialog->GetEntry()->GetText().GetString(), "Ann");
    // All three characters reached the text, but only one copy of the tick plays.
    EXPECT_EQ(TickResources::Playing(), 1) << "three keys of one frame start one tick";
    EXPECT_TRUE(OkEnabled(dialog));

    int ticks = TickResources::Playing();
    for (const char letter : std::string("ie")) {
        // Advancing one 16 ms frame makes the next key belong to a new frame, so it starts its own
        // tick.
        TaskManager::GetInstance()->Tick(16);
        type(letter);
        // Nothing is mixed, so earlier ticks are still playing and the count grows by one each
        // frame.
        EXPECT_EQ(TickResources::Playing(), ++ticks) << "a key of a later frame ticks: " << letter;
    }
    EXPECT_EQ(dialog->GetEntry()->GetText().GetString(), "Annie");
}

}  // namespace

}  // namespace front_scenes_test
