#pragma once
// What both scrolled panels build from a page file the same way: a text block's lines, and a
// picture's cell table with its shader loaded inside the page's bracket.
#include "ui/Wnd.h"

#include <string>

class cPageScript;
class cTextViewer;

// The lines of a "T" block into the viewer, up to the line beginning with '>'; false when the
// page ends first.
bool ReadPageTextBlock(cPageScript& page, cTextViewer* viewer);
// One shader loading bracket around the pictures of a whole page, opened at the first picture.
// Each picture still loads in a bracket of its own, which nests in this one and only counts; the
// page's shaders are finished together at the one outermost close. That close also takes a
// reference on every back shader; a shader hands its back shader's reference back only once,
// when its own last reference goes, so a close per picture would leave back shaders held after
// the page is gone. A page without pictures opens no bracket.
class cPageShaderBracket
{
public:
    cPageShaderBracket() = default;
    // The cells of a page picture: the shader loaded into a slot (-1 without a shader manager)
    // as the one cell of state 0, every other cell empty.
    tTexStruct PictureCells(const std::string& shader, int textureSize, float width, float height);
    // Closes the bracket; errors of the close reach the caller.
    void Close();
    // Closes a bracket still open when reading ended by an error: that error is the one the
    // caller gets.
    ~cPageShaderBracket();
    cPageShaderBracket(const cPageShaderBracket&) = delete;
    cPageShaderBracket& operator=(const cPageShaderBracket&) = delete;

private:
    bool m_open = false;
};
