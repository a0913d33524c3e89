/*
 * Runs a crossword round on a board sprite that can turn and zoom. Each dealt word gets a rack: an
 * answer box laid on the board and a rack box holding that word's letters. StartRound or LoadRound
 * builds the table and racks, and ShowWord and SelectWord choose the current word.
 * CentreOnCurrentWord then chains a fitting zoom, a slide, a quarter turn and a rescale through
 * one cancellable container of modifiers, whose method callbacks start each next stage. While
 * m_Busy is set, input is refused and RefreshState disables the buttons; trophy and comment
 * pop-ups raised then are held, and Update shows them once the board rests, where they cover the
 * fewest board pieces. SubmitWord scores found words; once all are found or the player gives up,
 * the board zooms out to the whole crossword and a sheen or reveal plays before the round ends.
 */
#include "game/words/CrisscrossScene.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <utility>

#include "framework/core/app/Message.h"
#include "framework/core/app/MessageData.h"
#include "framework/core/data/AbstractPlayer.h"
#include "framework/core/data/PlayerManager.h"
#include "framework/core/files/ResourceManager.h"
#include "framework/core/properties/BasicProperties.h"
#include "framework/core/properties/PropertyStore.h"
#include "framework/core/util/Matrix3x3.h"
#include "framework/core/util/Platform.h"
#include "framework/core/util/Random.h"
#include "framework/graphics/render/Renderer.h"
#include "framework/scene/Button.h"
#include "framework/scene/ClickableSprite.h"
#include "framework/scene/Label.h"
#include "framework/scene/ModifierContainer.h"
#include "framework/scene/ModifierDelay.h"
#include "framework/scene/ModifierLocationLine.h"
#include "framework/scene/ModifierMethod.h"
#include "framework/scene/ModifierRotation.h"
#include "framework/scene/ModifierScale.h"
#include "game/words/CrisscrossRoundSave.h"
#include "game/words/CrosswordDealer.h"
#include "game/words/CrosswordRack.h"
#include "game/words/CrosswordTable.h"
#include "game/words/GameMode.h"
#include "game/words/GameSceneSupport.h"
#include "game/words/LetterBall.h"
#include "game/words/LetterBox.h"
#include "game/words/WordTree.h"
#include "game/words/iRoundProfile.h"

using namespace Qmv2;
using namespace GameSceneSupport;

namespace {

// Mode name that the constructor, Load and StartMode each set again; the word-in-play and
// word-found log lines print it.
constexpr const char* kSaveName = "CROSSWORD";
// The highlight's frame n + 3 outlines a word of n slots; it turns coral
// round a full word the board does not take.
constexpr std::int32_t kHighlightFrame = 3;
constexpr std::uint32_t kHighlightColour = 0xFFFFFFFFu;
constexpr std::uint32_t kRefusedColour = 0xFFE63946u;
// Offset of the highlight sprite from its answer box's origin, subtracted in UpdateHighlight.
constexpr float kCrisscrossHighlightX = 11.0f;
constexpr float kCrisscrossHighlightY = 10.0f;
// Pivot set on the highlight in Load; UpdateHighlight's quarter turn for a down word turns about
// it.
constexpr float kHighlightPivot = 45.0f;

// Looks an image up by name and section, giving null when there is no resource manager rather than
// using one that is absent.
Image* CrisscrossImage(const char* name, const char* section)
{
    ResourceManager* resources = ResourceManager::GetInstance();
    return resources != nullptr ? resources->GetImage(name, section) : nullptr;
}

// Takes a character index, turns it into a byte offset and reads the code point there. Any index
// outside the text gives 0, which callers read as no letter. For "ABC", index 1 gives 'B' and
// index 3 gives 0.
std::uint32_t Letter(const UTF8String& text, std::int32_t index)
{
    if (index < 0 || index >= text.GetLength()) {
        return 0;
    }
    return text.GetCodePointAt(text.GetByteOffset(index));
}

// Compares two code points without regard to case; the plain equality test answers first when they
// already match.
bool SameLetter(std::uint32_t a, std::uint32_t b)
{
    return a == b || CodePointToLower(a) == CodePointToLower(b);
}

// Where the visible pictures under `node` (the node itself and `leftOut`
// not counted) stand on the screen.
void CollectPieces(const GameNode& node, const GameNode* leftOut, std::vector<NodeBounds>& pieces)
{
    // Recursion is depth first, so pictures at any depth count. A hidden child is skipped together
    // with all its descendants, and so is leftOut with its own.
    for (GameNode* child = node.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (!child->IsVisible() || child == leftOut) {
            continue;
        }
        if (child->IsOfType(&Sprite::s_Type) && static_cast<Sprite*>(child)->GetImageFrame() != nullptr) {
            // Each child's bounds are measured with its parent's global matrix, so pieces from
            // every depth come out in the same terms as the screen areas they are tested against.
            pieces.push_back(child->GetBounds(node.GetGlobalMatrix(nullptr, true)));
        }
        CollectPieces(*child, leftOut, pieces);
    }
}

// How many of `pieces` touch `area`.
std::int32_t CountCovered(const std::vector<NodeBounds>& pieces, const NodeBounds& area)
{
    // A piece counts once, however much of the area it covers; with no pieces the count is 0.
    return static_cast<std::int32_t>(
        std::count_if(pieces.begin(), pieces.end(), [&](const NodeBounds& piece) { return Overlap(piece, area); }));
}

// Every piece of an answer box that shows a letter or a slot.
template <typename F>
void ForEachPiece(LetterBox& box, F f)
{
    // Only direct children of the box are visited, not their descendants; any child that is not a
    // sprite is passed over.
    for (GameNode* child = box.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->IsOfType(&Sprite::s_Type)) {
            f(*static_cast<Sprite*>(child));
        }
    }
}

}  // namespace

CrisscrossScene::CrisscrossScene(PropertyNode* description) : GameScene(description)
{
    m_ModeName = kSaveName;
}

// The racks are owned through unique_ptr, so clearing the list destroys every CrosswordRack.
CrisscrossScene::~CrisscrossScene()
{
    DeleteRacks();
}

// Null when m_Current is out of range, as it is before any rack has been added.
CrosswordRack* CrisscrossScene::GetCurrentRack() const
{
    return m_Current >= 0 && m_Current < static_cast<std::int32_t>(m_Racks.size()) ? m_Racks[m_Current].get()
                                                                                    : nullptr;
}

// Rack i and placement i describe the same word, because StartRound and LoadRound build the racks
// in placement order. Gives null with no table or an index out of range.
const WordPlacement* CrisscrossScene::Placement(std::int32_t index) const
{
    if (!m_Table || index < 0 || index >= static_cast<std::int32_t>(m_Table->GetPlacements().size())) {
        return nullptr;
    }
    return m_Table->GetPlacements()[index].Get();
}

// False when there are no racks, so an empty board never counts as won.
bool CrisscrossScene::AllSolved() const
{
    return !m_Racks.empty() &&
           std::all_of(m_Racks.begin(), m_Racks.end(), [](const auto& rack) { return rack->solved; });
}

// m_Current returns to 0 so that the first rack added next becomes the current one.
void CrisscrossScene::DeleteRacks()
{
    m_Racks.clear();
    m_Current = 0;
}

// Binds the modifier to its target before attaching it, so it acts on that node once it starts.
Modifier* CrisscrossScene::Run(Modifier* modifier, Modifier* after, GameNode* target)
{
    modifier->SetTarget(target);
    return Attach(modifier, after);
}

Modifier* CrisscrossScene::Call(void (CrisscrossScene::*method)(), Modifier* after)
{
    return Attach(new ModifierMethod<CrisscrossScene>(this, method), after);
}

// A step given after is attached to that modifier, and the scene's callers use this to run steps
// in sequence. A step without one goes into the round's container, which is created on first need
// and hung under the scene's animations. Every independent step of a round therefore sits in one
// container that DropRoundSteps can cancel in a single call. For example, Run(out, nullptr,
// m_Board) enters the container, and Call(f, out) then attaches f behind out.
Modifier* CrisscrossScene::Attach(Modifier* modifier, Modifier* after)
{
    if (after != nullptr) {
        return Modifier::AttachTo(modifier, after);
    }
    if (!m_RoundSteps) {
        m_RoundSteps = new ModifierContainer("Round");
        Modifier::AttachTo(m_RoundSteps.Get(), GetAnimations());
    }
    return Modifier::AttachTo(modifier, m_RoundSteps.Get());
}

void CrisscrossScene::DropRoundSteps()
{
    // Cancelled, the container takes everything below it out of the tree.
    if (m_RoundSteps) {
        m_RoundSteps->SetCancelled(true);
        m_RoundSteps = nullptr;
    }
    // With the round's steps gone the board is no longer resting at its end pose, so BoardMoving
    // again follows m_Busy alone.
    m_BoardAtEnd = false;
    DropRoundEnd();
}

// --- the scene's life

void CrisscrossScene::Load()
{
    // Rebuilds the board on every load. Any previous table is marked obsolete and released, a new
    // clickable board sprite is made, and the highlight becomes its child, hidden until a word is
    // chosen.
    GameScene::Load();
    m_ModeName = kSaveName;
    m_ZoomInPending = false;
    m_ZoomButton = FindChild("BUTTON_Zoom", true);
    if (m_Table) {
        m_Table->SetObsolete(true);
        m_Table = nullptr;
    }
    m_Board = new ClickableSprite(0.0f, 0.0f);
    // Under the overlay, which frames the board's window and hides what of
    // the board lies outside it.
    AddChild(m_Board);
    if (GameNode* overlay = FindChild("OVERLAY", true); overlay != nullptr && overlay != m_Board) {
        m_Board->InsertBefore(overlay);
    }
    m_Highlight = new Sprite(0.0f, 0.0f, CrisscrossImage("IMAGE_CROSSWORDHIGHLIGHT", "gamescene"));
    m_Highlight->SetPivotXY(kHighlightPivot, kHighlightPivot);
    m_Highlight->SetVisible(false);
    m_Board->AddChild(m_Highlight);
    // The timer labels stay hidden: the mode keeps no clock, and StartRound sets the time left to
    // 0.
    for (Label* label : {m_TimerMinutesLabel, m_TimerSecondsLabel, m_TimeLabel}) {
        if (label != nullptr) {
            label->SetVisible(false);
        }
    }
    m_NextWordButton = FindChild("BUTTON_NEXTWORD", true);
    m_PrevWordButton = FindChild("BUTTON_PREVWORD", true);
    // Usual place of the comment pop-up, the first spot CommentPlace tries.
    m_PopupX = 400.0f;
    m_PopupY = 70.0f;
    m_Loaded = true;
}

PointF CrisscrossScene::TrophyPlace() const
{
    // The board's window is the only room: near its bottom corners, clear of
    // a comment showing.
    return FreePlace({{kTrophyLeftX, kTrophyY}, {kTrophyRightX, kTrophyY}}, &GameScene::TrophyFootprint,
                     &GameScene::TrophyFootprint, m_CommentShowing ? &m_CommentAt : nullptr,
                     &GameScene::CommentPopFootprint);
}

PointF CrisscrossScene::CommentPlace() const
{
    // Near the middle of the window's top, clear of a trophy showing.
    return FreePlace({{m_PopupX, m_PopupY}}, &GameScene::CommentFootprint, &GameScene::CommentPopFootprint,
                     m_TrophyShowing ? &m_TrophyAt : nullptr, &GameScene::TrophyFootprint);
}

// Chooses where a pop-up's centre goes. Each usual place is scored first, then every point of a
// kPlaceStep grid over the centres that keep the footprint inside the clear window. A place's
// score is how many board pieces its footprint touches, plus kOverOtherPopUp when its reach meets
// the other pop-up's. The lowest score wins; on a tie, the place nearest any usual place (squared
// distance) wins. Example: a usual place over 2 cells loses to a grid point over none, but when
// both cover none the usual place stays, since its distance is 0.
PointF CrisscrossScene::FreePlace(std::initializer_list<PointF> usual, Footprint footprint, Footprint reach,
                                  const PointF* other, Footprint otherReach) const
{
    // The footprint taken round the origin gives its edges as offsets from the centre, and the
    // centres' allowed rectangle follows from them. Example: a footprint reaching 50 left of its
    // centre, with kClearLeft taken as 100, allows centres from x 150.
    const NodeBounds around = footprint(PointF(0.0f, 0.0f));
    // Where the centre may go for the pop-up to stand inside the clear window.
    const NodeBounds centres{kClearLeft - around.left, kClearTop - around.top, kClearRight - around.right,
                             kClearBottom - around.bottom};
    // Only a pop-up that is showing is kept clear of; with other null nothing is ever added to a
    // score.
    const std::optional<NodeBounds> keepClear =
        other != nullptr ? std::optional<NodeBounds>(otherReach(*other)) : std::nullopt;
    const std::vector<NodeBounds> pieces = BoardPieces();
    PointF best = *usual.begin();
    // fewest starts at the largest int, so the first place considered always becomes best.
    std::int32_t fewest = std::numeric_limits<std::int32_t>::max();
    float nearest = 0.0f;
    const auto consider = [&](PointF place) {
        float distance = std::numeric_limits<float>::max();
        for (const PointF& u : usual) {
            distance = std::min(distance, (place.x - u.x) * (place.x - u.x) + (place.y - u.y) * (place.y - u.y));
        }
        const NodeBounds covers = footprint(place);
        // Over the other pop-up counts as over more cells than any board has.
        const std::int32_t covered =
            CountCovered(pieces, covers) + (keepClear && Overlap(reach(place), *keepClear) ? kOverOtherPopUp : 0);
        if (covered < fewest || (covered == fewest && distance < nearest)) {
            best = place;
            fewest = covered;
            nearest = distance;
        }
    };
    for (const PointF& u : usual) {
        consider(u);
    }
    // Rows run top to bottom and columns left to right. If the allowed rectangle is empty, with
    // left past right, no grid point is tried and a usual place is returned.
    for (float y = centres.top; y <= centres.bottom; y += kPlaceStep) {
        for (float x = centres.left; x <= centres.right; x += kPlaceStep) {
            consider(PointF(x, y));
        }
    }
    return best;
}

// True while an animation holds the board, except once the end-of-round zoom has brought it to
// rest. That exception lets held pop-ups show during the closing sheen or reveal.
bool CrisscrossScene::BoardMoving() const
{
    return m_Busy && !m_BoardAtEnd;
}

// Keeps a pop-up back while the board moves and marks it as showing straight away. A negative
// number, or a board at rest, returns false so the caller shows it at once. A second hold before
// release replaces the number held.
bool CrisscrossScene::Hold(std::int32_t number, std::int32_t& held, bool& showing)
{
    if (number < 0 || !BoardMoving()) {
        return false;
    }
    held = number;
    showing = true;
    return true;
}

// Returns the held number and leaves -1 in its place. showing is cleared only when something was
// held, so a call with nothing held leaves a visible pop-up's flag alone. Example: held 4 returns
// 4 and leaves -1; held -1 returns -1.
std::int32_t CrisscrossScene::LetGo(std::int32_t& held, bool& showing)
{
    const std::int32_t number = std::exchange(held, -1);
    if (number >= 0) {
        showing = false;
    }
    return number;
}

// A code held here comes back through ShowHeldPopUps, which calls this again once the board is
// still; Hold then declines and the base class shows it.
void CrisscrossScene::ShowPopup(std::int32_t code)
{
    if (!Hold(code, m_HeldComment, m_CommentShowing)) {
        GameScene::ShowPopup(code);
    }
}

void CrisscrossScene::ShowTrophyPopup(std::int32_t number)
{
    if (!Hold(number, m_HeldTrophy, m_TrophyShowing)) {
        GameScene::ShowTrophyPopup(number);
    }
}

void CrisscrossScene::Update(std::int32_t dt)
{
    GameScene::Update(dt);
    // Runs after the base update each frame, so pop-ups held during an animation appear on the
    // first frame the board rests.
    ShowHeldPopUps();
}

void CrisscrossScene::ShowHeldPopUps()
{
    // While a dialog is open or the board moves, both pop-ups stay held for a later frame.
    if (m_DialogOpen || BoardMoving()) {
        return;
    }
    // The trophy first, so that the comment keeps clear of where it stands.
    if (const std::int32_t trophy = LetGo(m_HeldTrophy, m_TrophyShowing); trophy >= 0) {
        ShowTrophyPopup(trophy);
    }
    if (const std::int32_t comment = LetGo(m_HeldComment, m_CommentShowing); comment >= 0) {
        ShowPopup(comment);
    }
}

std::vector<NodeBounds> CrisscrossScene::BoardPieces() const
{
    // The highlight rims the current word's own cells, which count already;
    // its picture's frame is as long as the longest word, mostly clear.
    std::vector<NodeBounds> pieces;
    if (m_Board != nullptr) {
        CollectPieces(*m_Board, m_Highlight, pieces);
    }
    return pieces;
}

// Gathers the board's pieces afresh on each call, so the count reflects the board as it stands.
std::int32_t CrisscrossScene::CellsCovered(const NodeBounds& area) const
{
    return CountCovered(BoardPieces(), area);
}

void CrisscrossScene::Show()
{
    GameScene::Show();
    // The board's backdrop, in place of the classic scene's.
    if (Image* backdrop = CrisscrossImage("IMAGE_CROSSWORD_BACKGROUND", "crosswordscene")) {
        SetImage(backdrop);
    }
}

void CrisscrossScene::Deactivate()
{
    GameScene::Deactivate();
    // The pop-ups held for the board belong to the visit that ends here, as
    // the queues behind them do: the next visit shows none of them.
    LetGo(m_HeldTrophy, m_TrophyShowing);
    LetGo(m_HeldComment, m_CommentShowing);
    if (Renderer* renderer = Renderer::GetInstance()) {
        renderer->EvictManagedResources();
    }
    // Marked lost on leaving, so handlers that require kPlaying ignore input until StartRound or
    // LoadRound set it again.
    m_GameState = kLost;
}

void CrisscrossScene::StartMode()
{
    // The mode name is set again before a saved round is restored or a new one dealt.
    m_ModeName = kSaveName;
    RestoreOrDeal();
}

// --- dealing

void CrisscrossScene::StartRound(std::int32_t round, const UTF8String*)
{
    // The previous round's steps are cancelled first, so none of their method callbacks reach
    // racks about to be deleted.
    DropRoundSteps();
    m_DialogOpen = false;
    m_Busy = false;
    DeleteRacks();
    {
        // The comment queue is cleared under its lock, the lock guarding it.
        MutexLock lock(m_CommentLock.get());
        m_CommentQueue.Clear();
    }
    m_GameState = kPlaying;
    OfferTutorial(GameMode::kCrisscross);
    iRoundProfile* profile = Profile();
    m_TimeLeft = 0;
    // The mode has no passes: the question is always whether to give up.
    m_PassCount = kPassesPerGame - 1;
    m_Round = round;
    m_BoardHorizontal = true;
    m_MivelUsed = false;
    m_WordReopened = false;
    // Only round 1 resets the score, so it carries across the rounds of one game.
    if (round == 1) {
        m_Score = 0;
    }
    SetLabel(m_RoundLabel, std::to_string(m_Round));
    SetLabel(m_ScoreLabel, std::to_string(m_Score));

    // A player that keeps its own word-pool position is handed to the word tree; otherwise the
    // scene's m_SparePool is used.
    auto* pool = dynamic_cast<iWordPoolPosition*>(CurrentPlayer());
    m_WordTree->SetPoolPosition(pool != nullptr ? pool : &m_SparePool);
    Random* random = Random::GetInstance();
    // The longest source word comes from the profile (8 without one), kept within the dealer's
    // source-length bounds. Each draw then aims at a random length from Range(5, 9), or 6 without
    // a generator, capped at that longest. With a profile maximum of 7, any roll above 7 asks for
    // 7.
    const std::int32_t maxLength = std::clamp(profile != nullptr ? profile->GetMaxLength() : 8,
                                              CrosswordDealer::kMinSourceLength, CrosswordDealer::kMaxSourceLength);
    CrosswordDealer::Sources sources;
    sources.draw = [this, random, maxLength] {
        const std::int32_t target = std::min(random != nullptr ? random->Range(5, 9) : 6, maxLength);
        return ChooseSourceWord(target, [this] { return m_WordTree->RandomWord(); });
    };
    // Shuffles use the C library rand, while counts use the framework generator, or 0 when there
    // is none.
    sources.shuffleRandom = [] { return static_cast<std::uint32_t>(std::rand()); };
    sources.countRandom = [random] { return random != nullptr ? static_cast<std::uint32_t>(random->NextInt()) : 0u; };
    float increment = 0.0f;
    if (BasicProperties* properties = BasicProperties::GetInstance()) {
        increment = properties->GetFloat("BLITZ_WORD_NUMBER_INCREMENT");
    }

    // The new table is installed before dealing, since Deal fills m_Table in place.
    InstallTable(SmartPtr<CrosswordTable>(new CrosswordTable(0.0f, 0.0f)));
    const UTF8String source =
        CrosswordDealer::Deal(*m_Table, *m_WordTree, *m_SecondWordTree, sources, m_Round, increment);
    // Each placed word is appended with a leading space, for the log line.
    std::string board;
    for (const auto& placement : m_Table->GetPlacements()) {
        board += " " + placement->word;
    }
    Platform::Log("Round %d of CROSSWORD: the source word is %s; the board:%s\n", static_cast<int>(m_Round),
                  source.GetString().c_str(), board.c_str());
    SavePlayers();

    const auto& placements = m_Table->GetPlacements();
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const UTF8String word(placements[i]->word);
        // A rack's letters are its own answer word, with one slot per letter. Its hint is the word
        // too, which MarkCrossings and RevealBox show at chosen slots.
        auto rack = std::make_unique<CrosswordRack>(this, word, word.GetLength(), static_cast<std::int32_t>(i),
                                                    nullptr, true);
        rack->SetHint(word);
        AddRack(std::move(rack));
    }
    ShowWord(0);
}

void CrisscrossScene::AddRack(std::unique_ptr<CrosswordRack> rack)
{
    // The answer box joins the board and is un-marked as obsolete. m_Racks.empty() tells the rack
    // box's load animation whether this is the first rack.
    m_Board->AddChild(rack->GetAnswerBox());
    rack->GetAnswerBox()->SetObsolete(false);
    rack->GetRackBox()->PlayLoadAnimation(m_Racks.empty());
    // Each ball shows its letter once it has rolled in.
    for (const SmartPtr<LetterBall>& ball : rack->GetBalls()) {
        ball->AddModifier(new ModifierMethod<LetterBall>(ball.Get(), &LetterBall::ShowOverlay));
    }
    m_Racks.push_back(std::move(rack));
}

void CrisscrossScene::ShowWord(std::int32_t index)
{
    // Makes index current without the slide and turn SelectWord would run: the board snaps back
    // unturned and horizontal, and LayOutBoard places every box. LayOutBoard ends by calling
    // SelectWord on the same index.
    m_Current = index;
    if (CrosswordRack* rack = GetCurrentRack()) {
        // Only an unsolved word shows its rack box.
        rack->GetRackBox()->SetVisible(!rack->solved);
    }
    MarkCrossings();
    m_BoardHorizontal = true;
    m_Board->SetRotation(0.0f);
    LayOutBoard();
}

void CrisscrossScene::InstallTable(SmartPtr<CrosswordTable> table)
{
    // The old table is only marked obsolete; the assignment below drops the scene's hold on it.
    if (m_Table) {
        m_Table->SetObsolete(true);
    }
    m_Table = std::move(table);
    m_Table->scene = this;
    AddChild(m_Table.Get());
    m_Table->SetPosition(0.0f, 50.0f);
    // The table is added but kept hidden: its placements only give the board its layout.
    m_Table->SetVisible(false);
}

void CrisscrossScene::NextRound()
{
    // The finished game is counted on the profile before round m_Round + 1 is dealt; the score
    // carries over.
    if (iRoundProfile* profile = Profile()) {
        PushAchievement(profile->CountGamePlayed(GameMode::kCrisscross));
    }
    StartRound(m_Round + 1, nullptr);
}

// Puts each answer box at its placement's cell times kCell. Example: a placement at (3, 2) lands
// at (3·kCell, 2·kCell) on the board. A down word's box is also turned a quarter turn.
void CrisscrossScene::LayOutBoard()
{
    for (std::size_t i = 0; i < m_Racks.size(); ++i) {
        const WordPlacement* p = Placement(static_cast<std::int32_t>(i));
        LetterBox* box = m_Racks[i]->GetAnswerBox();
        m_Board->AddChild(box);
        box->SetObsolete(false);
        if (p == nullptr) {
            continue;
        }
        box->SetPosition(static_cast<float>(p->x) * kCell, static_cast<float>(p->y) * kCell);
        if (!p->horizontal) {
            // Turned about the centre of its first cell; its pieces turned
            // back so that the letters stand upright. Set, never added, so a
            // box laid out again turns no further.
            box->SetPivotXY(LetterBox::kSlotCentre, LetterBox::kSlotCentre);
            box->SetRotation(kQuarterTurn);
            ForEachPiece(*box, [](Sprite& piece) { piece.SetRotation(-kQuarterTurn); });
        }
        ShowBoxLetters(false);
    }
    // The board starts at the whole crossword's scale.
    m_Board->SetScale(kZoomedOut);
    // SelectWord on the current index keeps that word and runs the centring on it.
    if (!m_Racks.empty()) {
        SelectWord(m_Current);
    }
}

// Shows the shared letter, on both sides, wherever the first word crosses another: slot k of word
// 0, and the slot the crossing word's own map lists under key 0. Crossings between two later words
// get no such hint. Example: if word 0 meets word 2 at its slot 3, and word 2's map holds 0 → 1,
// hints show at slot 3 of word 0 and slot 1 of word 2.
void CrisscrossScene::MarkCrossings()
{
    const WordPlacement* first = Placement(0);
    if (first == nullptr || m_Racks.empty()) {
        return;
    }
    for (const auto& [other, k] : first->intersections) {
        const WordPlacement* crossing = Placement(other);
        if (crossing == nullptr || other >= static_cast<std::int32_t>(m_Racks.size())) {
            continue;
        }
        m_Racks[0]->GetAnswerBox()->ShowHintAt(k);
        const auto back = crossing->intersections.find(0);
        if (back != crossing->intersections.end()) {
            m_Racks[other]->GetAnswerBox()->ShowHintAt(back->second);
        }
    }
}

void CrisscrossScene::ShowBoxLetters(bool hidden)
{
    // The letters and hints of every answer box stay readable at either
    // zoom: a ball without its letter would tell the player nothing.
    (void)hidden;
    for (const auto& rack : m_Racks) {
        LetterBox* box = rack->GetAnswerBox();
        for (std::int32_t i = 0; i < box->GetSlotCount(); ++i) {
            if (LetterBall* ball = box->GetBall(i); ball != nullptr && ball->GetLetterOverlay() != nullptr) {
                ball->GetLetterOverlay()->SetVisible(true);
            }
        }
    }
}

float CrisscrossScene::BoardScale() const
{
    // The board scales uniformly, so its x scale serves for both axes; kZoomedOut is returned
    // before the board exists.
    return m_Board != nullptr ? m_Board->GetScaleX() : kZoomedOut;
}

void CrisscrossScene::Zoom()
{
    // A letter still flying into the word lands first: its flight ends where
    // the slot stood on screen when it set off, not where the zoom takes it.
    if (CrosswordRack* rack = GetCurrentRack()) {
        LetterBox* answer = rack->GetAnswerBox();
        for (std::int32_t slot = 0; slot < answer->GetSlotCount(); ++slot) {
            if (LetterBall* ball = answer->GetBall(slot)) {
                ball->FinishMove();
            }
        }
    }
    // These are exact comparisons with the two rest scales. At any scale in between, such as after
    // a fitting zoom-out, Zoom does nothing beyond landing flying letters.
    const float scale = BoardScale();
    // Zooming out runs at once, and the slide that follows goes to word 0 rather than to the
    // current word.
    if (scale == kZoomedIn) {
        m_ZoomInPending = false;
        m_Busy = true;
        RefreshState();
        ShowBoxLetters(false);
        auto* out = new ModifierScale(kZoomTime);
        out->SetFrom(kZoomedIn, kZoomedIn);
        out->SetTo(kZoomedOut, kZoomedOut);
        Modifier* last = Run(out, nullptr, m_Board);
        Call(&CrisscrossScene::CentreOnFirstWord, last);
    } else if (scale == kZoomedOut) {
        // Zooming in only records the wish: the slide to the current word ends in RotateWord,
        // which scales the board to kZoomedIn.
        m_ZoomInPending = true;
        CentreOnCurrentWord(kNoWord);
    }
}

// Takes the point half the box's length along and kSlotCentre down, maps it through the box's own
// matrix so a down word's turn is included, and floors it to whole units. Example, with kCell
// taken as 40 and kSlotCentre as 20: an unturned 5-slot box at (120, 80) gives (220, 100).
PointF CrisscrossScene::WordCentre(std::int32_t index) const
{
    const LetterBox* box = m_Racks[index]->GetAnswerBox();
    const PointF centre = box->GetLocalMatrix().Map(
        PointF(static_cast<float>(box->GetSlotCount()) * kCell * 0.5f, LetterBox::kSlotCentre));
    return PointF(std::floor(centre.x), std::floor(centre.y));
}

void CrisscrossScene::CentreOn(std::int32_t index, void (CrisscrossScene::*then)())
{
    // A bad index starts nothing, so then is never called either.
    if (index < 0 || index >= static_cast<std::int32_t>(m_Racks.size())) {
        return;
    }
    // The board slides so that the word's centre comes to rest in the
    // middle of the window.
    const PointF centre = WordCentre(index);
    // Pivoting at the word's centre first means any later turn or scale of the board happens about
    // that word.
    PivotAt(centre);
    // m_Busy stays set until the stage that then leads to clears it.
    m_Busy = true;
    RefreshState();
    Modifier* move = Run(
        new ModifierLocationLine(kMoveTime, kWordCentreX - centre.x, kWordCentreY - centre.y, false, true), nullptr,
        m_Board);
    Call(then, move);
}

// Moves the board's pivot to point without moving the board on screen. The point's present screen
// place is read first, and the position is set to that place minus point. Example: board at (10,
// 10), pivot (0, 0), scale 0.5. Point (200, 100) shows at (110, 60). The pivot becomes (200, 100)
// and the position (-90, -40), so the point still shows at -90 + 200, -40 + 100.
void CrisscrossScene::PivotAt(const PointF& point)
{
    const PointF onScreen = m_Board->GetLocalMatrix().Map(point);
    m_Board->SetPivotXY(point.x, point.y);
    m_Board->SetPosition(onScreen.x - point.x, onScreen.y - point.y);
}

// Appends the four corners of a word's box, one kCell high, as offsets from at. Each corner goes
// from box space to board space through the box's matrix, then is turned by rotation about at. Fit
// reads these offsets as how far the word reaches from the window's middle.
void CrisscrossScene::AddReach(std::vector<PointF>& reach, std::int32_t word, const PointF& at, float rotation) const
{
    const LetterBox& box = *m_Racks[word]->GetAnswerBox();
    const float length = static_cast<float>(box.GetSlotCount()) * kCell;
    const Matrix3x3 place = box.GetLocalMatrix();
    Matrix3x3 turn;
    turn.SetTransform(0.0f, 0.0f, rotation, 1.0f, 1.0f, 0.0f, 0.0f, at);
    for (const PointF& corner : {PointF(0.0f, 0.0f), PointF(length, 0.0f), PointF(0.0f, kCell), PointF(length, kCell)}) {
        const PointF q = turn.Map(place.Map(corner));
        reach.emplace_back(q.x - at.x, q.y - at.y);
    }
}

// Lowers scale until every offset, scaled, stays within the clear window measured from its middle;
// scale is never raised. Example: if kClearRight − kWordCentreX were 300, an x offset of 400 would
// cap scale at 0.75. A negative offset is divided into the left margin, itself negative, so the
// quotient is positive again.
float CrisscrossScene::Fit(const std::vector<PointF>& reach, float scale)
{
    for (const PointF& v : reach) {
        if (v.x > 0.0f) {
            scale = std::min(scale, (kClearRight - kWordCentreX) / v.x);
        } else if (v.x < 0.0f) {
            scale = std::min(scale, (kClearLeft - kWordCentreX) / v.x);
        }
        if (v.y > 0.0f) {
            scale = std::min(scale, (kClearBottom - kWordCentreY) / v.y);
        } else if (v.y < 0.0f) {
            scale = std::min(scale, (kClearTop - kWordCentreY) / v.y);
        }
    }
    return scale;
}

// Gives the largest scale, up to scale, at which the word brought in and the word left both stay
// in the window throughout the move. Their corners are measured where the slide starts and at each
// stage of the turn at the end.
float CrisscrossScene::FittingScale(std::int32_t left, float scale) const
{
    const WordPlacement* p = Placement(m_Current);
    if (p == nullptr) {
        return scale;
    }
    std::vector<PointF> reach;
    std::vector<std::int32_t> words{m_Current};
    // The word left counts only when it is a real, different rack; kNoWord and the current word
    // add nothing.
    if (left >= 0 && left != m_Current && left < static_cast<std::int32_t>(m_Racks.size())) {
        words.push_back(left);
    }
    const float from = m_Board->GetRotation();
    // The slide starts with the board's point now in the middle there.
    if (left >= 0) {
        // The board point now under the window's middle, found through the inverse matrix.
        const PointF now = m_Board->GetInverseLocalMatrix().Map(PointF(kWordCentreX, kWordCentreY));
        for (std::int32_t word : words) {
            AddReach(reach, word, now, from);
        }
    }
    // It ends with the word brought in in the middle, where the board turns
    // to it: every degree of the turn.
    const PointF centre = WordCentre(m_Current);
    // The turn the board will make: none when the word already lies the way the board reads,
    // otherwise a quarter turn with the same sign RotateWord will use.
    const float turn = p->horizontal == m_BoardHorizontal ? 0.0f : p->horizontal ? kQuarterTurn : -kQuarterTurn;
    constexpr int kSteps = 90;
    // With a turn, all 91 stages from no turn to the full turn are measured, since a corner may
    // reach furthest part-way round. Without one, only the end pose is measured.
    for (int step = 0; step <= (turn != 0.0f ? kSteps : 0); ++step) {
        for (std::int32_t word : words) {
            AddReach(reach, word, centre, from + turn * static_cast<float>(step) / kSteps);
        }
    }
    return Fit(reach, scale);
}

void CrisscrossScene::CentreOnCurrentWord(std::int32_t left)
{
    // The word brought in and the word left stay whole inside the board's
    // window while the board slides and turns: where they would reach past
    // it, the board first zooms out about the window's middle, and zooms back
    // once it has turned.
    const float scale = BoardScale();
    const float fit = FittingScale(left, scale);
    // The words fit at the present scale, so the slide starts at once.
    if (fit >= scale) {
        SlideToCurrentWord();
        return;
    }
    // A zoomed-in board forced out to fit is brought back to kZoomedIn by RotateWord after the
    // turn.
    if (scale == kZoomedIn) {
        m_ZoomInPending = true;
    }
    // Pivoting at the board point under the window's middle keeps the board still on screen until
    // the scale change begins.
    PivotAt(m_Board->GetInverseLocalMatrix().Map(PointF(kWordCentreX, kWordCentreY)));
    m_Busy = true;
    RefreshState();
    auto* out = new ModifierScale(kZoomTime);
    out->SetFrom(scale, scale);
    out->SetTo(fit, fit);
    Call(&CrisscrossScene::SlideToCurrentWord, Run(out, nullptr, m_Board));
}

void CrisscrossScene::SlideToCurrentWord()
{
    CentreOn(m_Current, &CrisscrossScene::RotateWord);
}

void CrisscrossScene::CentreOnFirstWord()
{
    CentreOn(0, &CrisscrossScene::AfterFirstWordCentred);
}

void CrisscrossScene::AfterFirstWordCentred()
{
    // End of the zoom-out chain that Zoom starts; input opens again here.
    m_Busy = false;
    SayWordInPlay();
    RefreshState();
}

void CrisscrossScene::SayWordInPlay() const
{
    Platform::Log("Round %d of %s, word %d in play\n", static_cast<int>(m_Round), m_ModeName.c_str(),
                  static_cast<int>(m_Current + 1));
}

// Every piece of every answer box turns by angle, with the same delay and duration as the board's
// own turn, so the letters stay upright as the board rotates. Each piece gets its own
// delay-then-rotation pair in the round's container.
void CrisscrossScene::TurnPieces(float angle)
{
    for (const auto& rack : m_Racks) {
        ForEachPiece(*rack->GetAnswerBox(), [&](Sprite& piece) {
            Modifier* wait = Run(new ModifierDelay(kTurnDelay), nullptr, &piece);
            Run(new ModifierRotation(kTurnTime, piece.GetRotation(), piece.GetRotation() + angle), wait, &piece);
        });
    }
}

// Third stage of a word change, after the slide. The board turns if the word's direction differs
// from the board's, then scales back toward rest, and AfterWordChange runs behind whichever step
// ran last. When neither ran, AfterWordChange goes straight into the container.
void CrisscrossScene::RotateWord()
{
    const WordPlacement* p = Placement(m_Current);
    Modifier* last = nullptr;
    if (p != nullptr && p->horizontal != m_BoardHorizontal) {
        Play("SOUND_crossword_rotate_word");
        // The board turns opposite to the box's own kQuarterTurn: a down word turns it by minus a
        // quarter turn, so the current word reads across on screen.
        const float angle = p->horizontal ? kQuarterTurn : -kQuarterTurn;
        Modifier* wait = Run(new ModifierDelay(kTurnDelay), nullptr, m_Board);
        last = Run(new ModifierRotation(kTurnTime, m_Board->GetRotation(), m_Board->GetRotation() + angle), wait,
                   m_Board);
        TurnPieces(-angle);
        // The board's direction is recorded at once, before the turn plays, so FittingScale and
        // later word changes use the new direction.
        m_BoardHorizontal = p->horizontal;
    }
    // Back to the board's scale: zoomed in when the player asked for it,
    // else the whole crossword's. At a round's end the board zooms onto the
    // whole crossword from where it stands instead.
    const float rest = m_ZoomInPending ? kZoomedIn : kZoomedOut;
    m_ZoomInPending = false;
    // The board only ever scales up toward rest. A zoomed-in board that never had to shrink stays
    // zoomed in, even though rest is kZoomedOut.
    if (const float scale = BoardScale(); scale < rest && m_GameState == kPlaying) {
        auto* in = new ModifierScale(kZoomTime);
        in->SetFrom(scale, scale);
        in->SetTo(rest, rest);
        last = Run(in, last, m_Board);
    }
    Call(&CrisscrossScene::AfterWordChange, last);
}

// Final stage of a word change. Solved crossing words feed this word their letters; then the
// highlight is refreshed, and either the end-of-round sequence begins or input opens.
void CrisscrossScene::AfterWordChange()
{
    CrosswordRack* rack = GetCurrentRack();
    const WordPlacement* p = Placement(m_Current);
    if (rack == nullptr || p == nullptr) {
        m_Busy = false;
        SayWordInPlay();
        RefreshState();
        return;
    }
    rack->GetRackBox()->SetVisible(!rack->solved);
    for (const auto& [other, letter] : p->intersections) {
        (void)letter;
        if (other < static_cast<std::int32_t>(m_Racks.size()) &&
            !m_Racks[other]->GetAnswerBox()->GetAllText().IsEmpty()) {
            m_Board->AddChild(m_Racks[other]->GetAnswerBox());
        }
    }
    LetterBox* answer = rack->GetAnswerBox();
    m_Board->AddChild(answer);
    // For each crossing: a ball already in the slot is marked placed explicitly when the crossing
    // word is solved, and unmarked when it is not. An empty slot under a solved crossing receives
    // that word's letter, taken from this word's rack.
    for (const auto& [other, i] : p->intersections) {
        const WordPlacement* crossing = Placement(other);
        if (crossing == nullptr || other >= static_cast<std::int32_t>(m_Racks.size())) {
            continue;
        }
        const CrosswordRack& across = *m_Racks[other];
        LetterBall* held = answer->GetBall(i);
        if (!across.solved) {
            if (held != nullptr) {
                held->SetPlacedExplicitly(false);
            }
            continue;
        }
        if (held != nullptr) {
            held->SetPlacedExplicitly(true);
            continue;
        }
        // The letter is read from the crossing word's side: its own map tells which of its letters
        // meets this word. Letter then reads that index of its solved text, or 0 when there is
        // none.
        const auto back = crossing->intersections.find(m_Current);
        const std::uint32_t fixed =
            back != crossing->intersections.end() ? Letter(across.solvedText, back->second) : 0;
        // A letter the rack does not hold yields no ball, and the slot stays empty.
        if (fixed != 0 && !rack->solved) {
            if (LetterBall* ball = rack->GetRackBox()->TakeBall(fixed)) {
                PutIntoAnswer(ball, i);
            }
        }
    }
    UpdateHighlightAfterTyping();
    // A word change made while winning or giving up (both call SelectWord(0)) goes on into the
    // end-of-round zoom instead of opening input.
    if (m_GameState == kWon || m_GameState == kLost) {
        EndOfRoundAnimation();
        return;
    }
    m_Busy = false;
    SayWordInPlay();
    RefreshState();
}

// Moves to the next word, wrapping round; with skipSolved it walks up to one full lap looking for
// an unsolved word. Example: 4 racks, current 3, with 0 and 1 solved: k=1 gives 0, k=2 gives 1,
// k=3 gives 2, which is taken. If every word is solved, the lap ends back on the current one and
// nothing changes; with a single rack nothing changes either.
void CrisscrossScene::NextWord(bool skipSolved)
{
    const auto count = static_cast<std::int32_t>(m_Racks.size());
    if (count == 0) {
        return;
    }
    std::int32_t index = (m_Current + 1) % count;
    if (skipSolved) {
        for (std::int32_t k = 1; k <= count; ++k) {
            index = (m_Current + k) % count;
            if (!m_Racks[index]->solved) {
                break;
            }
        }
    }
    if (index != m_Current) {
        SelectWord(index);
    }
}

void CrisscrossScene::NextUnsolvedWord()
{
    // Clears the busy flag set in WordAccepted; the move to the next word sets it again while it
    // animates.
    m_Busy = false;
    NextWord(true);
    RefreshState();
}

void CrisscrossScene::PrevWord()
{
    const auto count = static_cast<std::int32_t>(m_Racks.size());
    if (count == 0) {
        return;
    }
    // Adding count before the modulo keeps the index from going negative: from word 0 of 5 it
    // gives 4.
    const std::int32_t index = (m_Current + count - 1) % count;
    if (index != m_Current) {
        SelectWord(index);
    }
}

void CrisscrossScene::SelectWord(std::int32_t index)
{
    if (index < 0 || index >= static_cast<std::int32_t>(m_Racks.size())) {
        return;
    }
    // An unsolved current word gives back all its letters, fixed crossing ones included, even when
    // the same word is selected again.
    if (CrosswordRack* rack = GetCurrentRack(); rack != nullptr && !rack->solved) {
        ClearLettersFrom(true);
    }
    // FittingScale hears of the word left only when the index actually changes.
    const std::int32_t left = index != m_Current ? m_Current : kNoWord;
    if (index != m_Current) {
        if (CrosswordRack* rack = GetCurrentRack()) {
            rack->GetRackBox()->SetVisible(false);
        }
        m_Current = index;
        for (const auto& rack : m_Racks) {
            if (rack->solved) {
                m_Board->AddChild(rack->GetAnswerBox());
            }
        }
    }
    CentreOnCurrentWord(left);
    RefreshState();
    UpdateHighlight();
}

// Re-adds the highlight to the board, moves it onto the current word's box, sizes its frame to the
// word and restores the normal colour. Nothing changes without a rack, a placement or the
// highlight.
void CrisscrossScene::UpdateHighlight()
{
    CrosswordRack* rack = GetCurrentRack();
    const WordPlacement* p = Placement(m_Current);
    if (rack == nullptr || p == nullptr || m_Highlight == nullptr) {
        return;
    }
    LetterBox* box = rack->GetAnswerBox();
    m_Board->AddChild(m_Highlight);
    // The highlight stands round the box's first cell and turns with it.
    m_Highlight->SetPosition(box->GetX() - kCrisscrossHighlightX, box->GetY() - kCrisscrossHighlightY);
    m_Highlight->SetRotation(p->horizontal ? 0.0f : kQuarterTurn);
    SetClampedFrame(*m_Highlight, rack->GetLength() + kHighlightFrame);
    m_Highlight->SetPackedColor(kHighlightColour);
    m_Highlight->SetVisible(true);
}

// After the plain refresh, an unsolved word whose box is full but whose text is not in the table's
// accepted list gets the refused colour and a comment. GetAllText counts fixed crossing letters
// too. Example: 5 of 5 slots filled with an unlisted word is refused; 4 of 5 filled is not
// checked.
void CrisscrossScene::UpdateHighlightAfterTyping()
{
    UpdateHighlight();
    CrosswordRack* rack = GetCurrentRack();
    if (rack == nullptr || rack->solved || m_Table == nullptr) {
        return;
    }
    LetterBox* box = rack->GetAnswerBox();
    const UTF8String typed = box->GetAllText();
    if (typed.GetLength() == box->GetSlotCount() && std::find(m_Table->accepted.begin(), m_Table->accepted.end(), typed.GetString()) == m_Table->accepted.end()) {
        m_Highlight->SetPackedColor(kRefusedColour);
        PushComment(kCommentNotAWordHere);
    }
}

// --- typing and scoring

void CrisscrossScene::PutIntoAnswer(LetterBall* ball, std::int32_t slot)
{
    CrosswordRack* rack = GetCurrentRack();
    if (rack == nullptr || ball == nullptr) {
        return;
    }
    // A ball the answer box will not take goes back into the rack box, so it is not left out of
    // both.
    if (!rack->GetAnswerBox()->PlaceBall(ball, true, slot, BoardScale())) {
        rack->GetRackBox()->PlaceBall(ball, false, -1, 1.0f);
        return;
    }
    // Whatever the board's turn, the current word reads across on screen.
    ball->SetRotation(0.0f);
}

void CrisscrossScene::AfterBallPlaced()
{
    // A letter that would leave a crossing word impossible to finish is taken straight back, with
    // a comment.
    if (!CheckCrossing()) {
        PushComment(kCommentNoCrossing);
        RemoveLetterFrom(false);
        return;
    }
    if (CrosswordRack* rack = GetCurrentRack()) {
        // Clearing letterRejected means the next repeat of a fixed letter in PlaceLetter is
        // swallowed once again.
        rack->letterRejected = false;
    }
    UpdateHighlightAfterTyping();
    RefreshState();
}

// Places a typed letter. A solved word or a full box ignores it, and a slot with a fixed hint
// letter accepts only that letter, case ignored. If the last ball was placed explicitly and the
// same letter is typed, the first keystroke only sets letterRejected; the next one places a ball.
// Example: the box shows a fixed E; typing E does nothing, and typing E again moves an E from the
// rack into the answer.
void CrisscrossScene::PlaceLetter(const UTF8String& letter)
{
    CrosswordRack* rack = GetCurrentRack();
    if (rack == nullptr || letter.IsEmpty() || rack->solved) {
        return;
    }
    LetterBox* answer = rack->GetAnswerBox();
    const std::int32_t filled = answer->GetAllText().GetLength();
    if (filled >= answer->GetSlotCount()) {
        return;
    }
    const std::uint32_t c = Utf8Iterator(letter).codePoint;
    std::uint32_t fixed = 0;
    if (answer->GetNextHintLetter(fixed) && !SameLetter(fixed, c)) {
        PushComment(kCommentFixedLetter);
        return;
    }
    const std::int32_t typed = answer->GetText().GetLength();
    LetterBall* last = typed > 0 ? answer->GetBall(typed - 1) : nullptr;
    if (last != nullptr && last->IsPlacedExplicitly() && SameLetter(last->GetLetter(), c) && !rack->letterRejected) {
        rack->letterRejected = true;
        return;
    }
    // When the rack holds no ball for the letter, the keystroke does nothing.
    LetterBall* ball = rack->GetRackBox()->TakeBall(c);
    if (ball == nullptr) {
        return;
    }
    Play("SOUND_letter_place");
    PutIntoAnswer(ball, -1);
    AfterBallPlaced();
}

// Checks the letter just typed wherever it lands on a crossing with an unsolved word. That word's
// rack must still hold the typed letter plus every letter it owes its own solved crossings, each
// rack letter used once, case ignored. Example: typing A where word 2 crosses, while word 2
// already owes an A to solved word 4, needs two A's in word 2's rack; a single A fails.
bool CrisscrossScene::CheckCrossing() const
{
    const CrosswordRack* rack = GetCurrentRack();
    const WordPlacement* p = Placement(m_Current);
    if (rack == nullptr || p == nullptr) {
        return true;
    }
    const UTF8String typed = rack->GetAnswerBox()->GetText();
    const std::int32_t n = typed.GetLength();
    if (n == 0) {
        return true;
    }
    for (const auto& [other, letterIndex] : p->intersections) {
        const WordPlacement* crossing = Placement(other);
        if (letterIndex != n - 1 || crossing == nullptr || other >= static_cast<std::int32_t>(m_Racks.size()) ||
            m_Racks[other]->solved) {
            continue;
        }
        // The letter just typed, and the letters the crossing word already
        // owes to its own solved crossings.
        std::vector<std::uint32_t> needed{Letter(typed, n - 1)};
        for (const auto& [second, unused] : crossing->intersections) {
            (void)unused;
            const WordPlacement* far = Placement(second);
            if (far == nullptr || second >= static_cast<std::int32_t>(m_Racks.size()) || !m_Racks[second]->solved) {
                continue;
            }
            const auto at = far->intersections.find(other);
            if (at != far->intersections.end()) {
                needed.push_back(Letter(m_Racks[second]->solvedText, at->second));
            }
        }
        // A crossing word that owes nothing to solved crossings of its own is not checked, not
        // even for the typed letter.
        if (needed.size() < 2) {
            continue;
        }
        // The crossing word's own rack must hold every one of them, or it
        // could never be finished across this letter.
        std::vector<std::uint32_t> pool;
        for (Utf8Iterator it(m_Racks[other]->GetLetters()); it.codePoint != 0; Utf8Advance(it, 1)) {
            pool.push_back(it.codePoint);
        }
        for (const std::uint32_t c : needed) {
            const auto found = std::find_if(pool.begin(), pool.end(), [c](std::uint32_t l) { return SameLetter(l, c); });
            if (found == pool.end()) {
                return false;
            }
            // Each match is removed from the pool, so a letter needed twice must be there twice.
            pool.erase(found);
        }
    }
    return true;
}

void CrisscrossScene::RemoveLetter()
{
    RemoveLetterFrom(false);
}

void CrisscrossScene::RemoveLetterFrom(bool withFixed)
{
    CrosswordRack* rack = GetCurrentRack();
    if (rack != nullptr && rack->solved) {
        // Reopening clears the word, and that clear is the one sound.
        ReopenWord();
        return;
    }
    // The clear sound plays even when there is no current rack.
    Play("SOUND_letter_clear");
    if (rack == nullptr) {
        return;
    }
    TakeBackLastLetter(*rack, withFixed);
    RefreshState();
}

void CrisscrossScene::TakeBackLastLetter(CrosswordRack& rack, bool withFixed)
{
    if (LetterBall* ball = rack.GetAnswerBox()->TakeLastBall(withFixed)) {
        // Emptied for a change of word, the balls go back at once.
        rack.GetRackBox()->PlaceBall(ball, !withFixed, -1, 1.0f);
        ball->SetRotation(0.0f);
    }
}

void CrisscrossScene::ClearLetters()
{
    ClearLettersFrom(false);
}

void CrisscrossScene::ClearLettersFrom(bool withFixed)
{
    // A clear sounds once, however many letters it takes back: a sound a
    // letter would start them all in one frame and clip the mix.
    Play("SOUND_letter_clear");
    CrosswordRack* rack = GetCurrentRack();
    if (rack == nullptr || rack->solved) {
        return;
    }
    // One take-back per slot is enough to empty the word; a take-back that finds no ball does
    // nothing.
    for (std::int32_t i = 0; i < rack->GetLength(); ++i) {
        TakeBackLastLetter(*rack, withFixed);
    }
    RefreshState();
}

// Refills the answer with the last word submitted. Slots already holding a ball are passed over,
// and every other letter of lastWord is drawn from the rack box; letters the rack lacks are
// skipped. A lastWord longer than the box is ignored. Example: lastWord STONE with a fixed O in
// slot 2 draws S, T, N and E from the rack.
void CrisscrossScene::LastWord()
{
    CrosswordRack* rack = GetCurrentRack();
    if (rack == nullptr || rack->solved || rack->lastWord.IsEmpty() ||
        rack->lastWord.GetLength() > rack->GetAnswerBox()->GetSlotCount()) {
        return;
    }
    Play("SOUND_word_last");
    LetterBox* answer = rack->GetAnswerBox();
    for (std::int32_t i = 0; i < rack->lastWord.GetLength(); ++i) {
        if (answer->GetBall(i) != nullptr) {
            continue;
        }
        if (LetterBall* ball = rack->GetRackBox()->TakeBall(Letter(rack->lastWord, i))) {
            PutIntoAnswer(ball, -1);
        }
    }
    UpdateHighlightAfterTyping();
    RefreshState();
}

void CrisscrossScene::Mivel()
{
    CrosswordRack* rack = GetCurrentRack();
    if (rack == nullptr) {
        return;
    }
    Play("SOUND_word_mivel");
    // Using Mivel on any word rules out kAchievementNoShuffle for the rest of the round.
    rack->GetRackBox()->Mivel(rack->GetLetters(), true);
    m_MivelUsed = true;
    if (iRoundProfile* profile = Profile()) {
        PushAchievement(profile->CountMivel());
    }
}

// Only a word as long as the rack's word is judged, but lastWord is kept even for a shorter one so
// that LastWord can bring it back. A find scores 10·n² once per rack: a 6-letter word gives 360,
// and a reopened word found again adds nothing. Finding the last word adds kAllWordsBonus. A
// refused word goes back to the rack, fixed letters staying, with a comment telling found-before
// from not a word.
void CrisscrossScene::SubmitWord()
{
    CrosswordRack* rack = GetCurrentRack();
    if (rack == nullptr || rack->solved || !m_Table) {
        return;
    }
    const UTF8String typed = rack->GetAnswerBox()->GetText();
    rack->lastWord = typed;
    const std::int32_t n = typed.GetLength();
    if (n != rack->GetLength()) {
        return;
    }
    bool hard = false;
    // Guess also reports through hard whether this find counts as a hard one.
    const std::int32_t result = m_Table->Guess(typed, rack->GetIndex(), hard);
    if (result == CrosswordTable::kShown) {
        Platform::Log("Round %d of %s: %s found\n", static_cast<int>(m_Round), m_ModeName.c_str(),
                      typed.GetString().c_str());
        if (iRoundProfile* profile = Profile()) {
            PushAchievement(profile->CountSolved());
            if (hard) {
                PushAchievement(profile->CountHardSolved());
            }
        }
        if (!rack->scored) {
            m_Score += 10 * n * n;
            rack->scored = true;
        }
        rack->solved = true;
        // The bingo sound plays when the word is as long as the rack's whole letter set.
        Play(n == rack->GetLetters().GetLength() ? "SOUND_word_bingo" : "SOUND_word_correct");
        WordAccepted();
        if (AllSolved()) {
            m_Score += kAllWordsBonus;
        }
        SetLabel(m_ScoreLabel, std::to_string(m_Score));
    } else {
        Play("SOUND_word_reject");
        ClearLettersFrom(false);
        PushComment(result == CrosswordTable::kFoundBefore ? kCommentFoundBefore : kCommentNoWord);
    }
    RefreshState();
}

// While words remain, input stays closed for kNextWordDelay and NextUnsolvedWord then moves on.
// When the last word is found, the round is won, and SelectWord(0) starts a move whose
// AfterWordChange leads into the end-of-round zoom. Each of the two achievements is pushed only
// the first time it is earned; otherwise -1 is pushed in its place.
void CrisscrossScene::WordAccepted()
{
    CrosswordRack* rack = GetCurrentRack();
    rack->SetSolved(true);
    if (!AllSolved()) {
        // Nothing is typed into the solved word while the next one comes.
        m_Busy = true;
        // A delay with no target serves only as a timer.
        Modifier* wait = Run(new ModifierDelay(kNextWordDelay), nullptr, nullptr);
        Call(&CrisscrossScene::NextUnsolvedWord, wait);
    } else {
        m_GameState = kWon;
        SelectWord(0);
        iRoundProfile* profile = Profile();
        for (const auto& [earned, achievement] :
             {std::pair{!m_MivelUsed, kAchievementNoShuffle}, std::pair{!m_WordReopened, kAchievementNoReopen}}) {
            if (earned && profile != nullptr && profile->GetAchievement(achievement) == 0) {
                profile->SetAchievement(achievement, 1);
                PushAchievement(achievement);
            } else {
                PushAchievement(-1);
            }
        }
    }
    RefreshState();
}

// Makes a solved word open again: its letters go back to the rack with fixed ones kept, its table
// slot is cleared, its rack box shows again, and kAchievementNoReopen is ruled out for the round.
// scored stays set, so finding the word again adds no points.
void CrisscrossScene::ReopenWord()
{
    CrosswordRack* rack = GetCurrentRack();
    if (rack == nullptr || !rack->solved) {
        return;
    }
    rack->SetSolved(false);
    ClearLettersFrom(false);
    if (m_Table) {
        m_Table->ClearSlot(rack->GetIndex());
    }
    rack->GetRackBox()->SetVisible(true);
    RefreshState();
    UpdateHighlight();
    m_WordReopened = true;
}

// --- input

LetterBox* CrisscrossScene::TypedWordBox() const
{
    CrosswordRack* rack = GetCurrentRack();
    return rack != nullptr ? rack->GetAnswerBox() : nullptr;
}

// Counts only balls the player put in, not ones placed explicitly from solved crossings, so a box
// holding only fixed letters counts as empty.
bool CrisscrossScene::HasTypedLetters() const
{
    const LetterBox* answer = TypedWordBox();
    for (std::int32_t slot = 0; answer != nullptr && slot < answer->GetSlotCount(); ++slot) {
        if (const LetterBall* ball = answer->GetBall(slot); ball != nullptr && !ball->IsPlacedExplicitly()) {
            return true;
        }
    }
    return false;
}

// Tab and Right move forward without skipping solved words, Left moves back, and Up or Down
// toggles the zoom; any other key is left to the caller.
bool CrisscrossScene::OnMoveKey(std::int32_t keyCode)
{
    switch (keyCode) {
    case kKeyTab:
    case kKeyRight:
        NextWord(false);
        return true;
    case kKeyLeft:
        PrevWord();
        return true;
    case kKeyUp:
    case kKeyDown:
        Zoom();
        return true;
    default:
        return false;
    }
}

// Ignored while busy, with a dialog open, or outside play. A click first tries the balls of the
// visible rack box, if the word is open and has room. The ball hit is taken out by its slot and
// sent to the answer, under the same fixed-letter rule as typing. Failing that, a click on the
// last ball in the answer takes it back.
bool CrisscrossScene::OnLeftButtonDown(MouseMessageData* data)
{
    CrosswordRack* rack = GetCurrentRack();
    if (data == nullptr || rack == nullptr || m_Busy || m_DialogOpen || m_GameState != kPlaying) {
        return false;
    }
    LetterBox* letters = rack->GetRackBox();
    LetterBox* answer = rack->GetAnswerBox();
    if (!rack->solved && answer->GetAllText().GetLength() < answer->GetSlotCount() && letters->IsVisible()) {
        for (std::int32_t slot = 0; slot < letters->GetSlotCount(); ++slot) {
            LetterBall* ball = letters->GetBall(slot);
            if (ball == nullptr || !ball->HitTest(data->x, data->y)) {
                continue;
            }
            std::uint32_t fixed = 0;
            if (answer->GetNextHintLetter(fixed) && !SameLetter(fixed, ball->GetLetter())) {
                PushComment(kCommentFixedLetter);
                return true;
            }
            letters->TakeBallAt(slot);
            PutIntoAnswer(ball, -1);
            Play("SOUND_letter_place");
            AfterBallPlaced();
            return true;
        }
    }
    const std::int32_t typed = answer->GetText().GetLength();
    if (typed > 0) {
        LetterBall* last = answer->GetBall(typed - 1);
        if (last != nullptr && last->HitTest(data->x, data->y)) {
            RemoveLetterFrom(false);
            return true;
        }
    }
    return false;
}

// Shows the ball cursor over anything clickable. On the board that is any word's answer box; off
// it, a ball of the open current word still in its rack box. On the board means the fixed
// rectangle kBoardLeft to kBoardBottom, not the board sprite's bounds.
bool CrisscrossScene::OnMouseMove(MouseMessageData* data)
{
    if (data == nullptr) {
        return false;
    }
    bool over = false;
    const bool onBoard = data->x >= kBoardLeft && data->x <= kBoardRight && data->y >= kBoardTop &&
                         data->y <= kBoardBottom;
    if (onBoard) {
        for (const auto& rack : m_Racks) {
            LetterBox* box = rack->GetAnswerBox();
            const PointF local = box->GlobalToLocal(data->x, data->y);
            over = over || box->ContainsPoint(local.x, local.y);
        }
    } else if (CrosswordRack* rack = GetCurrentRack(); rack != nullptr && !rack->solved) {
        for (const auto& ball : rack->GetBalls()) {
            over = over || (rack->GetRackBox()->FindBall(ball.Get()) >= 0 && ball->HitTest(data->x, data->y));
        }
    }
    m_BallCursor.Set(over);
    return over;
}

void CrisscrossScene::OnLetterBoxClick(LetterBox* box, MouseMessageData* click)
{
    OpenBoxDefinition(box, click);
}

// Outside the board rectangle, or while busy, the only click handled is one on the current rack
// box, which counts as a letter click. On the board during play, a click on the current word goes
// to OnLeftButtonDown and a click on any other word selects it. Once the round is over, the
// clicked word's definition opens: its solved text after a win, its hint after giving up.
bool CrisscrossScene::OpenBoxDefinition(LetterBox* box, MouseMessageData* click)
{
    if (m_Busy || click == nullptr || click->x < kBoardLeft || click->x > kBoardRight || click->y < kBoardTop ||
        click->y > kBoardBottom) {
        // A click on the rack box below the board is a letter for the word.
        if (!m_Busy && click != nullptr && GetCurrentRack() != nullptr &&
            box == GetCurrentRack()->GetRackBox()) {
            return OnLeftButtonDown(click);
        }
        return false;
    }
    for (const auto& rack : m_Racks) {
        if (rack->GetAnswerBox() != box) {
            continue;
        }
        if (m_GameState == kPlaying) {
            if (rack.get() == GetCurrentRack()) {
                OnLeftButtonDown(click);
            } else {
                SelectWord(rack->GetIndex());
            }
            return true;
        }
        const UTF8String& word = m_GameState == kWon ? rack->solvedText : rack->GetHint();
        BasicProperties* properties = BasicProperties::GetInstance();
        const std::string address = AnagramTable::DefinitionAddress(
            properties != nullptr ? properties->GetString("BASE_URL") : std::string(), word.GetString());
        if (!address.empty()) {
            OpenURL(address);
        }
        return false;
    }
    return false;
}

void CrisscrossScene::OnNextRoundButton()
{
    // Only records which dialog is pending.
    m_PendingDialog = kNextRoundDialog;
}

bool CrisscrossScene::TakesPlayCommands() const
{
    // Play commands are refused while busy, and once the round is won or given up.
    return m_GameState == kPlaying && !m_Busy;
}

void CrisscrossScene::OnPlayCommand(const std::string& name)
{
    if (name == "BUTTON_Zoom") {
        Zoom();
    } else if (name == "BUTTON_NextWord" || name == "BUTTON_NEXTWORD") {
        NextWord(false);
    } else if (name == "BUTTON_PrevWord" || name == "BUTTON_PREVWORD") {
        PrevWord();
    }
}

// --- dialogs, button states and the end of a round

void CrisscrossScene::RefreshState()
{
    Button* buttons[] = {m_MenuButton,   m_MivelButton, m_EnterButton, m_LastWordButton, m_ClearButton,
                         m_NextRoundButton, m_GiveUpButton};
    GameNode* moves[] = {m_NextWordButton, m_PrevWordButton, m_ZoomButton};
    const auto enable = [](GameNode* node, bool enabled) {
        // Only nodes that really are buttons are touched, since the move controls are found by
        // name as plain nodes.
        if (node != nullptr && node->IsOfType(&Button::s_Type)) {
            static_cast<Button*>(node)->SetEnabled(enabled);
        }
    };
    if (m_DialogOpen || m_Busy) {
        for (Button* button : buttons) {
            enable(button, false);
        }
        for (GameNode* node : moves) {
            enable(node, false);
        }
        return;
    }
    enable(m_MenuButton, true);
    SetButton(m_PassButton, false, false);
    SetButton(m_PassButton2, false, false);
    CrosswordRack* rack = GetCurrentRack();
    if (rack == nullptr || AllSolved()) {
        for (Button* button : {m_MivelButton, m_EnterButton, m_LastWordButton, m_ClearButton}) {
            enable(button, false);
        }
        for (GameNode* node : moves) {
            enable(node, false);
        }
        SetButton(m_NextRoundButton, false, false);
        SetButton(m_GiveUpButton, true, false);
        return;
    }
    // A solved word's letters are all the player's; an open word's fixed
    // crossing letters are not, and neither Enter nor Clear acts on them.
    const bool typed = rack->solved ? !rack->GetAnswerBox()->GetAllText().IsEmpty() : HasTypedLetters();
    enable(m_MivelButton, !rack->solved && rack->GetRackBox()->GetAllText().GetLength() >= 2);
    enable(m_EnterButton, !rack->solved && typed);
    enable(m_LastWordButton, !typed && !rack->lastWord.IsEmpty());
    enable(m_ClearButton, typed);
    for (GameNode* node : moves) {
        enable(node, m_GameState == kPlaying);
    }
    SetButton(m_NextRoundButton, false, false);
    SetButton(m_GiveUpButton, true, m_GameState == kPlaying);
}

// With no passes in the mode, the pass action always ends in giving up.
void CrisscrossScene::PassOrGiveUp()
{
    GiveUpConfirmed();
}

// Ends the game as lost. Any give-up question still open is closed, a score is marked owed, and
// the save is deleted, so a given-up game cannot be resumed. SelectWord(0) starts the move whose
// AfterWordChange runs the reveal.
void CrisscrossScene::GiveUpConfirmed()
{
    if (Dialog* question = FindDialog("TEXT_DIALOG_GIVEUP")) {
        CloseDialog(question);
    }
    m_GameState = kLost;
    m_ScoreOwed = true;
    DeleteSavedGame();
    // The reveal and the end of the game run while the dialog flag holds.
    SelectWord(0);
}

void CrisscrossScene::EndOfRoundAnimation()
{
    m_Busy = true;
    m_BoardAtEnd = false;
    RefreshState();
    ShowBoxLetters(false);
    // With no racks there is nothing to frame, and the sequence skips straight to its end.
    if (m_Racks.empty()) {
        AfterZoomOutAtEnd();
        return;
    }
    // The whole crossword: its middle slides to the window's middle while
    // the board scales to the whole crossword's scale, or below where the
    // crossword would reach past the clear window. Both run in step, so
    // every point of the board goes in a straight line from where it was,
    // and what was seen whole stays whole.
    const auto reachOfAll = [this](const PointF& at, float rotation) {
        std::vector<PointF> reach;
        for (std::int32_t word = 0; word < static_cast<std::int32_t>(m_Racks.size()); ++word) {
            AddReach(reach, word, at, rotation);
        }
        return reach;
    };
    // The corners of all boxes measured from (0, 0) without a turn are plain board points; their
    // extremes give the crossword's middle, floored. Example: corners spanning x 0..400 and y
    // -40..200 give a middle of (200, 80).
    const std::vector<PointF> corners = reachOfAll(PointF(0.0f, 0.0f), 0.0f);
    PointF low = corners.front();
    PointF high = corners.front();
    for (const PointF& c : corners) {
        low = PointF(std::min(low.x, c.x), std::min(low.y, c.y));
        high = PointF(std::max(high.x, c.x), std::max(high.y, c.y));
    }
    const PointF middle(std::floor((low.x + high.x) * 0.5f), std::floor((low.y + high.y) * 0.5f));
    // The end scale is fitted with the board's present turn and never goes above kZoomedOut.
    const float whole = Fit(reachOfAll(middle, m_Board->GetRotation()), kZoomedOut);
    PivotAt(middle);
    Run(new ModifierLocationLine(kZoomTime, kWordCentreX - middle.x, kWordCentreY - middle.y, false, true), nullptr,
        m_Board);
    const float scale = BoardScale();
    auto* zoom = new ModifierScale(kZoomTime, SmoothStepEase);
    zoom->SetFrom(scale, scale);
    zoom->SetTo(whole, whole);
    Call(&CrisscrossScene::AfterZoomOutAtEnd, Run(zoom, nullptr, m_Board));
}

// The board now rests at its end, so held pop-ups may show while the sheen or reveal plays. A win
// sweeps a sheen across each box in turn, kSheenStep apart, waits kSheenDelay, then asks for the
// next-round dialog. A give-up fills each box's empty slots with hint letters, one word every
// kRevealStep, then ends the round.
void CrisscrossScene::AfterZoomOutAtEnd()
{
    m_Busy = true;
    m_BoardAtEnd = true;
    Modifier* last = nullptr;
    if (m_GameState == kWon) {
        Play("SOUND_letter_sheen");
        for (const auto& rack : m_Racks) {
            last = Attach(new ModifierMethodParam<CrisscrossScene, LetterBox*>(this, &CrisscrossScene::SheenBox,
                                                                                rack->GetAnswerBox()),
                          last);
            last = Run(new ModifierDelay(kSheenStep), last, nullptr);
        }
        last = Run(new ModifierDelay(kSheenDelay), last, nullptr);
        Call(&CrisscrossScene::OnEndSheenDone, last);
        return;
    }
    // Given up: each word shows its missing letters in its boxes, one word
    // after the other.
    Play("SOUND_word_pass_reveal");
    for (const auto& rack : m_Racks) {
        last = Run(new ModifierDelay(kRevealStep), last, nullptr);
        last = Modifier::AttachTo(new ModifierMethodParam<CrisscrossScene, LetterBox*>(
                                      this, &CrisscrossScene::RevealBox, rack->GetAnswerBox()),
                                  last);
    }
    last = Run(new ModifierDelay(kRevealDelay), last, nullptr);
    Call(&CrisscrossScene::OnEndRevealDone, last);
}

void CrisscrossScene::SheenBox(LetterBox* box)
{
    box->PlaySheen();
}

void CrisscrossScene::RevealBox(LetterBox* box)
{
    // Only slots without a ball get their hint letter, so letters already placed stay as they are.
    for (std::int32_t i = 0; i < box->GetSlotCount(); ++i) {
        if (box->GetBall(i) == nullptr) {
            box->ShowHintAt(i, false);
        }
    }
}

void CrisscrossScene::OnEndSheenDone()
{
    // A won round goes on to the next-round dialog instead of EndRound.
    m_Busy = false;
    m_PendingDialog = kNextRoundDialog;
}

void CrisscrossScene::OnEndRevealDone()
{
    m_Busy = false;
    EndRound();
}

bool CrisscrossScene::EnterFinalScore(bool congratulate)
{
    // The entry: the player, the score, the mode, no clock, and the round
    // reached in the free column; only into a table the scores already have.
    return EnterHighScore("crossword", false, GameMode::kCrisscross, 0, std::to_string(m_Round), congratulate);
}

void CrisscrossScene::EndRound()
{
    // The dialog flag is raised first, so held pop-ups and clicks wait. An owed score, once
    // offered, takes the place of the end-game dialog. If that dialog cannot open, the flag is
    // dropped again so the scene does not stay locked.
    m_DialogOpen = true;
    if (OfferOwedScore()) {
        return;
    }
    if (OpenDialog("DIALOG_ENDGAME") == nullptr) {
        m_DialogOpen = false;
    }
}

void CrisscrossScene::SaveGameInProgress()
{
    // An owed score is kept in every state, even before a round is dealt.
    KeepOwedScore();
    if (m_Racks.empty()) {
        return;
    }
    if (m_GameState == kPlaying) {
        SaveRound();
        return;
    }
    // Every word found: the game goes on, so it is kept as the start of its
    // next round with the score carried. A game given up is over.
    if (m_GameState == kWon) {
        NextRound();
        SaveRound();
    }
}

// --- saving

void CrisscrossScene::SaveRound()
{
    PlayerManager* players = PlayerManager::GetInstance();
    AbstractPlayer* player = CurrentPlayer();
    if (players == nullptr || player == nullptr || m_Racks.empty() || !m_Table) {
        return;
    }
    // The players are saved before the round is written.
    players->SavePlayers();
    CrisscrossRoundSave save;
    save.round = m_Round;
    save.time = std::max(m_TimeLeft, 0);
    save.score = m_Score;
    save.word = m_Racks[0]->GetLetters();
    save.current = m_Current;
    for (const auto& rack : m_Racks) {
        CrisscrossRoundSave::Rack saved;
        saved.source = rack->GetLetters();
        saved.hint = rack->GetHint();
        saved.played = rack->solved ? rack->solvedText : UTF8String();
        saved.length = rack->GetLength();
        saved.scored = rack->scored;
        save.racks.push_back(saved);
    }
    save.table = m_Table->Save();
    WriteSavedGame(save.ToNode());
}

// Restores a saved round, or deals round 1 when no save can be read. The read goes into a fresh
// table, so a failed read leaves m_Table untouched. Flags reset as in StartRound, but the round,
// score and time come from the save. Each rack is rebuilt from its saved letters, length, solved
// text, hint and scored flag, taking its direction from the placement with the same index.
void CrisscrossScene::LoadRound()
{
    SmartPtr<CrosswordTable> table(new CrosswordTable(0.0f, 0.0f));
    CrisscrossRoundSave save;
    if (!TakeSavedGame([&](PropertyNode& game, std::string& why) {
            return CrisscrossRoundSave::Read(game, *m_WordTree, *table, save, why);
        })) {
        StartRound(1, nullptr);
        return;
    }
    DropRoundSteps();
    m_DialogOpen = false;
    m_Busy = false;
    m_GameState = kPlaying;
    m_PassCount = kPassesPerGame - 1;
    m_Round = save.round;
    m_TimeLeft = save.time;
    m_Score = save.score;
    m_MivelUsed = false;
    m_WordReopened = false;
    SetLabel(m_RoundLabel, std::to_string(m_Round));
    SetLabel(m_ScoreLabel, std::to_string(m_Score));
    InstallTable(table);
    CrosswordDealer::HandWords(*m_Table, *m_WordTree, *m_SecondWordTree, save.word);
    Platform::Log("Round %d of CROSSWORD restored: the source word is %s\n", static_cast<int>(m_Round),
                  save.word.GetString().c_str());

    // DeleteRacks resets m_Current, and ShowWord sets it again below.
    DeleteRacks();
    const auto& placements = m_Table->GetPlacements();
    for (std::size_t i = 0; i < save.racks.size(); ++i) {
        const CrisscrossRoundSave::Rack& saved = save.racks[i];
        auto rack = std::make_unique<CrosswordRack>(this, saved.source, saved.length, static_cast<std::int32_t>(i),
                                                    &saved.played, placements[i]->horizontal);
        rack->SetHint(saved.hint);
        rack->scored = saved.scored;
        AddRack(std::move(rack));
    }
    // The round opens where it was left; a solved word there takes no
    // typing, so the first word still to find opens instead.
    std::int32_t current = save.current;
    if (m_Racks[current]->solved) {
        const auto unsolved =
            std::find_if(m_Racks.begin(), m_Racks.end(), [](const auto& rack) { return !rack->solved; });
        // With every word solved, the saved index stays.
        current = unsolved != m_Racks.end() ? static_cast<std::int32_t>(unsolved - m_Racks.begin()) : current;
    }
    ShowWord(current);
}

const char* CrisscrossScene::NextRoundBodyKey() const
{
    return "TEXT_NEXT_ROUND_BODY_CRISSCROSS";
}
