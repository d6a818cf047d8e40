/*
 * Runs the immediate-mode pass over one shared state. Draw clears the last record, then each
 * client's OnGUI appends elements through Label and Button, which take their rectangles from a
 * running cursor. Queued presses live outside the pass: they wait until an enabled button with
 * that label is drawn.
 */
#include "engine/ui/ImmediateGui.h"

#include <algorithm>

namespace engine {

namespace {

struct GuiState {
    std::vector<IImmediateGuiClient*> clients;
    std::vector<ImmediateGui::Element> elements;
    std::vector<std::string> presses;
    Vector3 scale = Vector3::One();
    Rect area{0.0f, 0.0f, 0.0f, 0.0f};
    float cursor = 0.0f;
};

GuiState& State() {
    static GuiState state;
    return state;
}

// Takes one line of the current area and moves the cursor on: with the area at y 100, the third
// call returns y 140.
Rect NextLine() {
    GuiState& state = State();
    const Rect line{state.area.x, state.area.y + state.cursor, state.area.width, ImmediateGui::kLineHeight};
    state.cursor += ImmediateGui::kLineHeight;
    return line;
}

}  // namespace

// Registering twice has no effect. Only the pointer is kept, so a client must unregister before it
// is destroyed.
void ImmediateGui::Register(IImmediateGuiClient& client) {
    auto& clients = State().clients;
    if (std::find(clients.begin(), clients.end(), &client) == clients.end()) clients.push_back(&client);
}

void ImmediateGui::Unregister(IImmediateGuiClient& client) { std::erase(State().clients, &client); }

void ImmediateGui::Draw() {
    GuiState& state = State();
    state.elements.clear();
    state.scale = Vector3::One();
    state.area = Rect{0.0f, 0.0f, 0.0f, 0.0f};
    state.cursor = 0.0f;
    // Iterates a copy because OnGUI may register or unregister clients, which would invalidate
    // iterators into the shared list.
    const std::vector<IImmediateGuiClient*> clients = state.clients;
    for (IImmediateGuiClient* client : clients) client->OnGUI();
}

void ImmediateGui::SetMatrixScale(Vector3 scale) { State().scale = scale; }
Vector3 ImmediateGui::MatrixScale() { return State().scale; }

void ImmediateGui::BeginArea(Rect area) {
    State().area = area;
    State().cursor = 0.0f;
}

void ImmediateGui::EndArea() {
    State().area = Rect{0.0f, 0.0f, 0.0f, 0.0f};
    State().cursor = 0.0f;
}

void ImmediateGui::Label(const std::string& text) {
    State().elements.push_back(Element{Kind::Label, text, NextLine(), true, State().scale});
}

bool ImmediateGui::Button(const std::string& text, bool enabled) {
    GuiState& state = State();
    state.elements.push_back(Element{Kind::Button, text, NextLine(), enabled, state.scale});
    // A disabled button is recorded but leaves its press queued.
    if (!enabled) return false;
    const auto found = std::find(state.presses.begin(), state.presses.end(), text);
    if (found == state.presses.end()) return false;
    // Erases one match only, so two presses queued for a label need two calls.
    state.presses.erase(found);
    return true;
}

void ImmediateGui::QueuePress(const std::string& label) { State().presses.push_back(label); }
const std::vector<ImmediateGui::Element>& ImmediateGui::Elements() { return State().elements; }

void ImmediateGui::Reset() { State() = GuiState{}; }

}  // namespace engine
