/*
 * Builds scenes from the data's scenes section and, once a frame in Execute, turns a pending
 * request into a switch. Switch makes either the held transition or the pending scene current,
 * shows and activates it and publishes it to script as "scene". WindDown then drops input below
 * the scene that was left and deactivates it, unless the transition is now current. The transition
 * leaves along the same path: once it is current, the next request takes the pending scene
 * directly and drops the transition.
 */
#include "framework/scene/SceneManager.h"

#include <lua.hpp>

#include "framework/core/app/InputHandler.h"
#include "framework/core/files/LoadFailures.h"
#include "framework/core/files/ResourceManager.h"
#include "framework/core/object/ObjectFactory.h"
#include "framework/core/properties/DataManager.h"
#include "framework/core/script/Lua.h"
#include "framework/core/util/Platform.h"
#include "framework/scene/AnimTree.h"
#include "framework/scene/GameTree.h"

namespace Qmv2 {

namespace {

// Sets the Lua global `name` to the node's script object, or to nil when there is no node or it
// has no script object, so the global never keeps an older value; without a Lua state it does
// nothing.
void PublishScriptGlobal(const char* name, GameNode* node)
{
    Lua* lua = Lua::GetInstance();
    if (lua == nullptr || lua->GetState() == nullptr) {
        return;
    }
    if (node != nullptr && node->GetScriptRef() != GameNode::kNoScriptObject) {
        lua->PushScriptObject(node->GetScriptRef());
    } else {
        lua_pushnil(lua->GetState());
    }
    lua_setglobal(lua->GetState(), name);
}

}  // namespace

SceneManager::SceneManager()
    : m_ScenesNode(new GameNode("ScenesNode")), m_Animations(new ModifierContainer("Scene Manager", false))
{
    if (GameTree* tree = GameTree::GetInstance()) {
        tree->AddChild(m_ScenesNode.Get());
    }
    if (AnimTree* animations = AnimTree::GetInstance()) {
        Modifier::AttachTo(m_Animations.Get(), animations);
    }
    PublishScriptGlobal("scenes", m_ScenesNode.Get());
}

SceneManager::~SceneManager()
{
    m_ScenesNode->SetObsolete(true);
    m_Animations->SetCancelled(true);
    m_Previous.Reset();
    m_Current.Reset();
    m_Pending.Reset();
    m_Transition.Reset();
    m_Scenes.Clear();
    m_ScenesNode.Reset();
    m_Animations.Reset();
}

// Without a data manager the empty property node is handed to the factory, and what it makes
// depends only on that node's type word.
Scene* SceneManager::BuildScene(const std::string& key)
{
    PropertyNode* definition = PropertyNode::GetEmpty();
    if (DataManager* data = DataManager::GetInstance()) {
        definition = data->GetScenes()->GetNode(key);
    }
    // Held so that an object of another kind is freed rather than leaked.
    SmartPtr<BaseObject> made(ObjectFactory::GetInstance()->Create(definition->GetTypeWord(), definition));
    if (made == nullptr || !made->IsOfType(&Scene::s_Type)) {
        return nullptr;
    }
    auto* scene = static_cast<Scene*>(made.Get());
    m_ScenesNode->AddChild(scene);
    Modifier::AttachTo(scene->GetAnimations(), m_Animations.Get());
    return scene;
}

// The scene is kept in m_Scenes, where FindScene and Execute's cleanup see it; a transition made
// by StartTransition is not. Names are not checked for duplicates.
Scene* SceneManager::CreateScene(const std::string& key, const std::string& name)
{
    Scene* scene = BuildScene(key);
    if (scene == nullptr) {
        return nullptr;
    }
    scene->SetName(name.empty() ? key : name);
    m_Scenes.PushBack(SmartPtr<Scene>(scene));
    return scene;
}

// Searches in creation order, so with two scenes of one name the older one is found.
Scene* SceneManager::FindScene(const std::string& name) const
{
    for (const SmartPtr<Scene>& scene : m_Scenes) {
        if (scene->GetName() == name) {
            return scene.Get();
        }
    }
    return nullptr;
}

// A key that makes no scene leaves no transition held, so the next switch goes straight to the
// pending scene.
void SceneManager::StartTransition(const std::string& key)
{
    m_Transition = BuildScene(key);
}

// A null request clears any earlier one.
void SceneManager::RequestScene(Scene* scene)
{
    m_Pending = scene;
}

bool SceneManager::SwitchPending() noexcept
{
    const SceneManager* scenes = GetInstance();
    return scenes != nullptr && scenes->GetPendingScene() != nullptr;
}

void SceneManager::SetPendingScene(const std::string& name)
{
    m_Pending = FindScene(name);
}

// `keep` holds the scene while it is marked and erased, so erasing the list's reference cannot
// free it inside this call. A scene that is not in the list is still marked obsolete.
void SceneManager::RemoveScene(Scene* scene)
{
    if (scene == nullptr) {
        return;
    }
    SmartPtr<Scene> keep(scene);
    scene->SetObsolete(true);
    for (SmartPtr<Scene>* it = m_Scenes.begin(); it != m_Scenes.end(); ++it) {
        if (it->Get() == scene) {
            m_Scenes.Erase(it, it + 1);
            break;
        }
    }
}

void SceneManager::Execute(std::int32_t)
{
    // An obsolete scene whose load state is still kActive stays in the list and is dropped on a
    // later frame.
    for (SmartPtr<Scene>* it = m_Scenes.begin(); it != m_Scenes.end();) {
        Scene* scene = it->Get();
        if (scene->IsObsolete() && scene->GetLoadState() != Scene::kActive) {
            it = m_Scenes.Erase(it, it + 1);
        } else {
            ++it;
        }
    }
    if (m_Pending != nullptr && m_Pending == m_Current) {
        // Asking for the scene on screen changes nothing.
        m_Pending.Reset();
        return;
    }
    // With no scene on screen, the first switch has nothing to wind down.
    if (m_Current == nullptr) {
        if (m_Pending != nullptr) {
            Switch();
        }
        return;
    }
    // While the current scene's load state is not kActive, the request stays pending and is tried
    // again next frame.
    if (m_Current->GetLoadState() == Scene::kActive && m_Pending != nullptr) {
        Switch();
        WindDown();
    }
}

// Example: A is current, transition T is held and B is pending. T is told (A, B) and becomes
// current, while A becomes previous. No log and no failure report follow, and the pending request
// is cleared. When B is requested later, T is current, so B comes in directly, while T is marked
// obsolete, its animations are cancelled and it is dropped.
void SceneManager::Switch()
{
    // With no scene on screen there is nothing to pass from: the first scene
    // comes straight in and the transition is dropped.
    const bool transitionInUse = m_Transition != nullptr && m_Transition != m_Current.Get() && m_Current != nullptr;
    const bool leavingTransition = m_Transition != nullptr && m_Transition == m_Current.Get();
    SmartPtr<Scene> next;
    if (transitionInUse) {
        m_Transition->SetScenes(m_Current.Get(), m_Pending.Get());
        next = m_Transition;
    } else {
        next = m_Pending;
        if (m_Transition != nullptr) {
            m_Transition->SetObsolete(true);
            m_Transition->GetAnimations()->SetCancelled(true);
            m_Transition.Reset();
        }
    }
    m_Previous = m_Current;
    m_Current = next;
    m_Pending.Reset();
    PublishScriptGlobal("scene", m_Current.Get());
    // A scene that a transition revealed was already shown by it.
    if (!leavingTransition) {
        m_Current->Show();
    }
    m_Current->Activate();
    // Set after Activate, so Execute allows the next switch away from this scene only from the
    // following frame.
    m_Current->SetLoadState(Scene::kActive);
    if (!transitionInUse) {
        Platform::Log("The scene %s takes input\n", m_Current->GetName().c_str());
    }
    // Parts that could not be loaded are told once a scene has come in and
    // nothing is loading any more, so that a start-up says them all at once.
    ResourceManager* resources = ResourceManager::GetInstance();
    if (!transitionInUse && (resources == nullptr || resources->IsLoadQueueDone())) {
        LoadFailures::Report();
    }
}

// Acts only on a scene whose load state is kActive. Input below it is reset before it is
// deactivated, so no press or drag started on it carries over.
void SceneManager::WindDown()
{
    if (m_Previous == nullptr || m_Previous->GetLoadState() != Scene::kActive) {
        return;
    }
    InputHandler::ResetSubtree(m_Previous.Get());
    // The transition still draws the scene it leaves.
    if (m_Transition == nullptr || m_Current != m_Transition.Get()) {
        m_Previous->Deactivate();
    }
    // Cleared only on this path; an early return above leaves m_Previous as it was.
    m_Previous.Reset();
}

}  // namespace Qmv2
