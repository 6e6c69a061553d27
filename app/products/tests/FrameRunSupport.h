// What the tests that run the products in the application's frame share: the value prompts answered
// and the areas drawn with the mouse as a user draws them.
#pragma once

#include <utility>
#include <vector>

class CProjectDocument;
class QString;

namespace products::testing {

// Milliseconds a driver of these tests waits for its dialog (a run on a loaded machine is slow).
constexpr int kPatience = 120000;

// Answers the next prompt for a value (thread count, template or area name, target GSD) with the
// text, or with its preset when the text is null; its question is kept in *caption when given.
void AnswerValuePrompt(const char* text, QString* caption = nullptr);

// Draws the polygon (ground coordinates) with the mouse in the document's view, zoomed to its
// extents, takes it with the template of the menu that follows and names it; failures are fatal
// (check with ASSERT_NO_FATAL_FAILURE), the area is then the document's under the name.
void DrawAreaWithTheMouse(CProjectDocument& document, const std::vector<std::pair<double, double>>& vertices,
                          const char* templateName, const char* name);

}  // namespace products::testing
