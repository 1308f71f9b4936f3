#pragma once
// The toolkit's own check of a built screen: every text a widget draws is measured in its font
// at its scale and must stay inside the rectangle it belongs to (a button's caption inside the
// button, a combo's text inside its text field, a check box's label inside its window or, for a
// label beside the box, inside the box's parent, a static text inside its parent, a text
// viewer's wrapped lines inside the viewer's text area or the panel's view (and, without a bar
// to scroll by, no more lines than its height shows), a multi-column list's titles and cells
// inside their columns, a rolling text's
// lines inside its window or, for the credits, the screen, their two columns apart), and no two
// visible controls of one parent may overlap unless one lies wholly inside the other or they
// share one frame unit of border. A control's rectangle includes the text it draws outside
// itself (a check box's label, a static text's line); a tab control counts as its tab buttons
// and its current page. Decorations (pictures, stripes and lines, plain frames), tool tips and
// scroll bars are not controls. A text starts where its first letter's ink does (a "J" reaches
// left of the pen by more than its smoothed edge). A text's height is the middle of its font
// cell (its capitals and small letters; the room of accents and descenders may overhang), and a
// text is held to its parent only where the parent is a dialog or a group (a scrolled panel's
// content reaches past its window). A tab control's shown page is walked like a child.
//
// Read-only: it measures with the windows' fonts (setting their scales as drawing does) and
// changes nothing else. Hidden windows and their children are left out, so a caller shows each
// page of a tab control in turn. Main thread only.

#include <string>
#include <vector>

class cWnd;

// One line per problem, naming the windows by type, id and text; empty when the screen holds.
std::vector<std::string> UiCheckLayout(cWnd* root);

// Makes a screen laid out for narrower fonts hold ours, by the same measures: a caption wider
// than its button (a tab's too), a combo's text wider than its field or a list's title or cell
// wider than its column is drawn smaller; a text
// beside another control is drawn smaller so that it ends before it, one placed inside another
// control is drawn smaller so that it ends inside it, one above a control is raised over it, one
// that starts inside another's room moves right of it, and one that runs past the dialog's right
// edge is drawn smaller. Never below 60% of the asked size. Every page of a tab control is
// fitted. Call it once the screen is built.
void UiFitTexts(cWnd* root);
