/*
 * Runs the main menu. Load binds each button to a member through the Call trampoline and finds the
 * two logos. Show starts the menu music, removes the loading scene on the first visit or the
 * preloading section on later ones, asks for a first player and refreshes the greeting. Each game
 * button goes through StartScene, which sets the game mode, queues the resource sections the
 * target scene needs and requests that scene behind the default transition. The logo timers are
 * milliseconds that Update counts down, and NextTimer refills them after each spring.
 */
#include "game/frontend/SelectionScene.h"

#include "framework/core/data/PlayerManager.h"
#include "framework/core/data/SettingsManager.h"
#include "framework/core/files/ResourceManager.h"
#include "framework/core/properties/DataManager.h"
#include "framework/core/properties/BasicProperties.h"
#include "framework/core/properties/PropertyStore.h"
#include "framework/core/util/Platform.h"
#include "framework/core/util/Random.h"
#include "framework/graphics/image/Image.h"
#include "framework/scene/Button.h"
#include "framework/scene/Label.h"
#include "framework/scene/ModifierFrame.h"
#include "framework/scene/ModifierSound.h"
#include "framework/scene/SceneManager.h"
#include "framework/scene/Sprite.h"
#include "framework/scene/Tooltip.h"
#include "framework/sound/ResourceStream.h"
#include "framework/sound/SoundManager.h"
#include "game/frontend/DialogHighScore.h"
#include "game/frontend/Quorvel2GameSettings.h"
#include "game/frontend/Quorvel2Player.h"
#include "game/frontend/QuitQuestion.h"
#include "game/words/GameMode.h"
#include "game/words/GameScene.h"

using namespace Qmv2;

namespace {

// Turns a member into the plain callback the components take: the first argument is the scene
// registered with SetComponentMethod, and the second is ignored.
template <void (SelectionScene::*Method)()>
void Call(void* object, void*)
{
    (static_cast<SelectionScene*>(object)->*Method)();
}

// Null for a missing node or for one that is not a Button, so callers check only the result.
Button* AsButton(GameNode* node)
{
    return node != nullptr && node->IsOfType(&Button::s_Type) ? static_cast<Button*>(node) : nullptr;
}

Sprite* AsSprite(GameNode* node)
{
    return node != nullptr && node->IsOfType(&Sprite::s_Type) ? static_cast<Sprite*>(node) : nullptr;
}

// Zero also without a player manager, so a caller that sees a count above zero may use the
// manager.
std::int32_t PlayerCount()
{
    PlayerManager* players = PlayerManager::GetInstance();
    return players != nullptr ? static_cast<std::int32_t>(players->GetPlayers().GetCount()) : 0;
}

}  // namespace

// The mode starts as timed before the menu is first shown, and Show sets it again on every visit.
SelectionScene::SelectionScene(PropertyNode* description) : Scene(description)
{
    GameMode::Set(GameMode::kTimed);
}

SelectionScene::~SelectionScene() = default;

// The base plus a random offset from Range(0, 5000), or plus 2500 without a random source. The
// first springs use a base of 3000 and later ones a base of 7000, each plus up to 5000 ms.
std::int32_t SelectionScene::NextTimer(std::int32_t base)
{
    Random* random = Random::GetInstance();
    return base + (random != nullptr ? random->Range(0, 5000) : 2500);
}

void SelectionScene::Load()
{
    Tooltip::CreateInstance("DEFAULT_TOOLTIP");
    Scene::Load();
    // The more-games components are optional: nothing is created unless the file can be loaded,
    // does load and has a components list.
    const std::string moreGames = "properties/moregames.xml";
    PropertyStore store(moreGames);
    if (store.CanLoad(moreGames) && store.Load() && store.HasChild("components")) {
        CreateComponents(store.GetVector("components"));
    }
    SetComponentMethod("BUTTON_CHANGENAME", this, &Call<&SelectionScene::ShowPlayerSelect>);
    SetComponentMethod("BUTTON_TROPHY", this, &Call<&SelectionScene::StartTrophy>);
    SetComponentMethod("BUTTON_PLAY", this, &Call<&SelectionScene::StartTimed>);
    SetComponentMethod("BUTTON_PLAY_UNTIMED", this, &Call<&SelectionScene::StartUntimed>);
    SetComponentMethod("BUTTON_PLAY_WOD", this, &Call<&SelectionScene::StartWordOfDay>);
    SetComponentMethod("BUTTON_BLITZ", this, &Call<&SelectionScene::StartBlitz>);
    SetComponentMethod("BUTTON_CRISSCROSS", this, &Call<&SelectionScene::StartCrisscross>);
    SetComponentMethod("BUTTON_HOWTOPLAY", this, &Call<&SelectionScene::ShowHelp>);
    SetComponentMethod("BUTTON_SETTINGS", this, &Call<&SelectionScene::ShowSettings>);
    SetComponentMethod("BUTTON_HIGHSCORES", this, &Call<&SelectionScene::ShowHighScores>);
    SetComponentMethod("BUTTON_QUIT", this, &QuitQuestion::AskQuit);
    m_WordOfDayButton = FindChild("BUTTON_PLAY_WOD", true);
    m_MoreGamesButton = FindChild("BUTTON_OV", true);
    m_LogoCoil = AsSprite(FindChild("LOGO_COIL", true));
    m_LogoBounce = AsSprite(FindChild("LOGO_BOUNCE", true));
    // The first springs come sooner than later ones, with a base of 3000 here and 7000 after each
    // spring.
    m_CoilTimer = NextTimer(3000);
    m_BounceTimer = NextTimer(3000);
}

void SelectionScene::Show()
{
    Scene::Show();
    // When the music resource is missing or is not a stream, PlayMusic is still called, with a
    // null stream.
    if (SoundManager* sound = SoundManager::GetInstance()) {
        if (ResourceManager* resources = ResourceManager::GetInstance()) {
            auto* music = dynamic_cast<ResourceStream*>(resources->GetResource("MUSIC_menu", "music"));
            sound->PlayMusic(music != nullptr ? music->GetStream() : nullptr, 1.0f);
        }
    }
    SceneManager* scenes = SceneManager::GetInstance();
    // On the first visit the loading scene is removed. Later visits instead remove the preloading
    // section from the resource manager.
    if (m_FirstEnter) {
        if (scenes != nullptr) {
            scenes->RemoveScene(scenes->FindScene("SCENE_LOAD"));
        }
    } else if (ResourceManager* resources = ResourceManager::GetInstance()) {
        resources->RemoveSection("preloading", true);
    }
    // With no stored player the new-player dialog opens on every visit until a player exists.
    if (PlayerCount() == 0) {
        OpenDialog("DIALOG_NEWPLAYER");
    }
    // This runs after the dialog opens and needs no player: without one the name stays empty and
    // the word-of-the-day button is disabled.
    UpdateWelcome();
    m_FirstEnter = false;
    GameMode::Set(GameMode::kTimed);
    Platform::Log("The menu shows%s\n", PlayerCount() == 0 ? " and asks for a new player" : "");
    // More games stays hidden and disabled unless the settings are of the game's own type and
    // allow it.
    bool showMoreGames = false;
    if (SettingsManager* settings = SettingsManager::GetInstance()) {
        if (auto* game = dynamic_cast<Quorvel2GameSettings*>(settings->GetSettings())) {
            showMoreGames = game->GetShowMoreGames();
        }
    }
    // The node is hidden or shown either way, but it is enabled or disabled only when it is a
    // Button.
    if (m_MoreGamesButton != nullptr) {
        m_MoreGamesButton->SetVisible(showMoreGames);
        if (Button* button = AsButton(m_MoreGamesButton)) {
            button->SetEnabled(showMoreGames);
        }
    }
}

void SelectionScene::Deactivate()
{
    // The saved-game question is closed first, and then the scene deactivates as usual.
    if (Dialog* question = FindDialog("CTEXT_START_SAVEGAME")) {
        CloseDialog(question);
    }
    Scene::Deactivate();
}

// Delegates to GameScene::DayNumber, so the menu and the game compare the same day number.
std::int32_t SelectionScene::DayIndex(std::time_t now)
{
    return GameScene::DayNumber(now);
}

void SelectionScene::UpdateWelcome()
{
    BasicProperties* strings = BasicProperties::GetInstance();
    std::string text = strings != nullptr ? strings->GetString("TEXT_WELCOME") : std::string();
    std::string name;
    Button* wordOfDay = AsButton(m_WordOfDayButton);
    PlayerManager* players = PlayerManager::GetInstance();
    // A count above zero means the manager exists, so players is never dereferenced while null. A
    // current player of another type counts as none.
    auto* player = PlayerCount() > 0 ? dynamic_cast<Quorvel2Player*>(players->GetCurrentPlayer()) : nullptr;
    if (player == nullptr) {
        if (wordOfDay != nullptr) {
            wordOfDay->SetEnabled(false);
        }
    } else {
        if (wordOfDay != nullptr) {
            // The button is enabled only while the player's stored day differs from today's. A
            // player whose stored day already equals today's index sees it disabled.
            wordOfDay->SetEnabled(player->GetWordOfDay() != DayIndex(std::time(nullptr)));
        }
        // A player loaded from storage gets the welcome-back text and a new one the plain welcome.
        // The name follows after a space, and without a name the greeting stands alone.
        if (player->IsLoaded() && strings != nullptr) {
            text = strings->GetString("TEXT_WELCOME_BACK");
        }
        name = player->GetName();
    }
    GameNode* node = FindChild("LABEL_PLAYERNAME", true);
    if (node != nullptr && node->IsOfType(&Label::s_Type)) {
        static_cast<Label*>(node)->SetText(name.empty() ? text : text + " " + name);
    }
}

void SelectionScene::StartScene(const char* sceneKey, std::int32_t mode,
                                std::initializer_list<const char*> sections)
{
    // A scene is asked for once: clicks that come before the switch (several
    // in a frame on a busy machine) neither ask again nor change the mode.
    if (SceneManager::SwitchPending()) {
        return;
    }
    SceneManager* scenes = SceneManager::GetInstance();
    Scene* target = scenes != nullptr ? scenes->FindScene(sceneKey) : nullptr;
    // kKeepMode, which the trophy room uses, leaves the current mode. Any other mode is set before
    // the target scene is checked.
    if (mode != kKeepMode) {
        GameMode::Set(mode);
    }
    if (target == nullptr) {
        Platform::Log("The game has no scene %s; the menu stays\n", sceneKey);
        return;
    }
    // Past the null check scenes is non-null, since target is null without a manager. Progress is
    // reset, then each section is queued in the given order, and only then do the transition and
    // the request follow.
    if (ResourceManager* resources = ResourceManager::GetInstance()) {
        resources->ResetLoadProgress();
        for (const char* section : sections) {
            resources->LoadSection(section);
        }
    }
    scenes->StartTransition("TRANSITION_DEFAULT");
    scenes->RequestScene(target);
    Platform::Log("The menu starts %s\n", sceneKey);
}

void SelectionScene::StartTimed()
{
    StartScene("SCENE_GAME", GameMode::kTimed, {"gamescene"});
}

void SelectionScene::StartUntimed()
{
    StartScene("SCENE_GAME", GameMode::kUntimed, {"gamescene"});
}

void SelectionScene::StartWordOfDay()
{
    StartScene("SCENE_GAME", GameMode::kWordOfTheDay, {"gamescene"});
}

void SelectionScene::StartBlitz()
{
    StartScene("SCENE_BLITZ", GameMode::kBlitz, {"gamescene", "blitzscene"});
}

void SelectionScene::StartCrisscross()
{
    SceneManager* scenes = SceneManager::GetInstance();
    DataManager* data = DataManager::GetInstance();
    // The crisscross scene is created on demand, only when it does not exist yet and the game data
    // defines it. A second start reuses it, and data without it reaches StartScene's missing-scene
    // log.
    if (scenes != nullptr && scenes->FindScene("SCENE_CRISSCROSS") == nullptr && data != nullptr &&
        data->GetScenes()->HasChild("SCENE_CRISSCROSS")) {
        scenes->CreateScene("SCENE_CRISSCROSS", std::string());
    }
    StartScene("SCENE_CRISSCROSS", GameMode::kCrisscross, {"gamescene", "crosswordscene"});
}

void SelectionScene::StartTrophy()
{
    StartScene("SCENE_TROPHY", kKeepMode, {"trophyscene"});
}

bool SelectionScene::IsDefined(const std::string& key)
{
    // Checked before GetDialog is asked, so an undefined key only logs and shows nothing.
    DataManager* data = DataManager::GetInstance();
    return data != nullptr && data->GetDialogs()->HasChild(key);
}

void SelectionScene::OpenDialog(const std::string& key)
{
    Dialog* dialog = IsDefined(key) ? GetDialog(key, std::string()) : nullptr;
    if (dialog == nullptr) {
        Platform::Log("The game data defines no dialog %s\n", key.c_str());
        return;
    }
    ShowDialog(dialog);
}

void SelectionScene::ShowPlayerSelect()
{
    OpenDialog("DIALOG_PLAYERSELECT");
}

void SelectionScene::ShowHelp()
{
    OpenDialog("DIALOG_HELP");
}

void SelectionScene::ShowSettings()
{
    OpenDialog("DIALOG_SETTINGS");
}

void SelectionScene::ShowHighScores()
{
    auto* scores = IsDefined("DIALOG_HIGHSCORES")
                       ? dynamic_cast<DialogHighScore*>(GetDialog("DIALOG_HIGHSCORES", std::string()))
                       : nullptr;
    if (scores == nullptr) {
        Platform::Log("The game data defines no dialog DIALOG_HIGHSCORES\n");
        return;
    }
    // Marked as opened from the menu before it is shown.
    scores->SetFromMenu(true);
    ShowDialog(scores);
}

Modifier* SelectionScene::Spring(Modifier* after, const char* sound, Sprite* logo, std::int32_t frameTime)
{
    // logo must not be null, because its image set is read without a check; both callers check it
    // first.
    auto* play = new ModifierSound(sound, "default");
    Modifier::AttachTo(play, after != nullptr ? after : GetAnimations());
    Image* image = logo->GetImageSet();
    // The index of the last frame: eight frames run from 0 to 7. With no image or no frames it is
    // 0.
    const std::int32_t last = image != nullptr && image->GetFrameCount() > 0 ? image->GetFrameCount() - 1 : 0;
    auto* frames = new ModifierFrame(1, frameTime, 0, last, false, false);
    frames->SetTarget(logo);
    // The frames hang under the sound modifier. Returning the frames modifier lets the next spring
    // chain behind this run.
    Modifier::AttachTo(frames, play);
    return frames;
}

void SelectionScene::Update(std::int32_t dt)
{
    Scene::Update(dt);
    // The timers run only with the animations. The menu is updated while it
    // comes back behind a transition, before its animations run again; timers
    // that ran then would gain on a spring left half-way at the last visit
    // and start the next one over it: two springs of one logo drive its
    // frames together and start their sounds in the same frames, adding up.
    if (GetAnimations()->IsSuspended()) {
        return;
    }
    // Both timers count down by dt in milliseconds, and below 1 means zero or overdue. A timer is
    // refilled even when its logo is missing.
    m_CoilTimer -= dt;
    m_BounceTimer -= dt;
    if (m_CoilTimer < 1) {
        if (m_LogoCoil != nullptr) {
            Spring(nullptr, "SOUND_loading_spring", m_LogoCoil, 70);
        }
        m_CoilTimer = NextTimer(7000);
    }
    if (m_BounceTimer < 1) {
        if (m_LogoBounce != nullptr) {
            // Each bounce chains behind the previous run, so the bounces of one logo follow one
            // another. A third is added only when Range(0, 10) returns more than 6.
            Modifier* last = Spring(nullptr, "SOUND_loading_bounce", m_LogoBounce, 60);
            last = Spring(last, "SOUND_loading_bounce", m_LogoBounce, 60);
            Random* random = Random::GetInstance();
            if (random != nullptr && random->Range(0, 10) > 6) {
                Spring(last, "SOUND_loading_bounce", m_LogoBounce, 60);
            }
        }
        m_BounceTimer = NextTimer(7000);
    }
}
