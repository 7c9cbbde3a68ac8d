/*
 * Replays a terminal's output bytes on a grid of cells and returns the resulting text, so that
 * output drawn with cursor moves and erasures can be compared as plain lines. RenderScreen splits
 * the bytes into control sequences, control characters and UTF-8 characters; the first go through
 * ApplyCsi, and all of them change the one Grid. Rows that scroll out of the window stay in the
 * grid, so the text covers the whole output and not just the last screenful.
 */
#include "Screen.h"

#include "Assertions.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace wine {
namespace {

// Cells hold the bytes of one character, so UTF-8 takes one cell.
struct Grid {
  int columns, rows;
  std::vector<std::vector<std::string>> lines;
  int top = 0; // the first row of the visible window, for absolute positions
  int row = 0, column = 0;
  // Set when the last column has been filled. With 80 columns, the 80th character leaves the
  // cursor in column 79, and only an 81st moves to the next row; a line feed or a cursor move in
  // between drops the wrap, so a full line gets no extra blank row.
  bool wrapPending = false;

  // Adds blank rows on demand, which may move the stored rows: a reference from an earlier call
  // must not be kept across this one.
  std::vector<std::string> &Line(int at) {
    while (static_cast<int>(lines.size()) <= at)
      lines.emplace_back(static_cast<size_t>(columns), " ");
    return lines[static_cast<size_t>(at)];
  }
  // Keeps the column. With 25 rows and top 0, going from row 24 to row 25 makes top 1.
  void LineFeed() {
    ++row;
    if (row >= top + rows)
      top = row - rows + 1;
  }
  void Put(const std::string &cell) {
    if (wrapPending) {
      wrapPending = false;
      column = 0;
      LineFeed();
    }
    Line(row)[static_cast<size_t>(column)] = cell;
    if (column + 1 < columns)
      ++column;
    else
      wrapPending = true;
  }
  // The last row is included but the last column is not, and the cursor stays where it is.
  void Erase(int fromRow, int fromColumn, int toRow, int toColumn) {
    for (int r = fromRow; r <= toRow; ++r) {
      std::vector<std::string> &line = Line(r);
      int first = r == fromRow ? fromColumn : 0;
      int last = r == toRow ? toColumn : columns;
      for (int c = std::max(first, 0); c < std::min(last, columns); ++c)
        line[static_cast<size_t>(c)] = " ";
    }
  }
  void MoveTo(int newRow, int newColumn) {
    wrapPending = false;
    row = std::max(newRow, 0);
    column = std::clamp(newColumn, 0, columns - 1);
  }
};

// A zero counts as absent, so "ESC [ 0 C" moves one column like "ESC [ C".
int Parameter(const std::vector<int> &parameters, size_t index, int absent) {
  return index < parameters.size() && parameters[index] > 0 ? parameters[index] : absent;
}

void ApplyCsi(Grid &grid, char final, const std::vector<int> &p, bool isPrivate) {
  if (isPrivate)
    return; // modes such as the cursor's visibility
  const int n = Parameter(p, 0, 1);
  switch (final) {
  case 'A':
    grid.MoveTo(std::max(grid.row - n, grid.top), grid.column);
    break;
  case 'B':
    grid.MoveTo(grid.row + n, grid.column);
    break;
  case 'C':
    grid.MoveTo(grid.row, grid.column + n);
    break;
  case 'D':
    grid.MoveTo(grid.row, grid.column - n);
    break;
  case 'G':
    grid.MoveTo(grid.row, n - 1);
    break;
  case 'H':
  case 'f':
    // Positions count from 1 within the window: "3;5" with top 10 is row 12, column 4.
    grid.MoveTo(grid.top + Parameter(p, 0, 1) - 1, Parameter(p, 1, 1) - 1);
    break;
  case 'K': {
    const int mode = p.empty() ? 0 : p[0];
    if (mode == 0)
      grid.Erase(grid.row, grid.column, grid.row, grid.columns);
    else if (mode == 1)
      grid.Erase(grid.row, 0, grid.row, grid.column + 1);
    else
      grid.Erase(grid.row, 0, grid.row, grid.columns);
    break;
  }
  case 'J': {
    const int mode = p.empty() ? 0 : p[0];
    const int bottom = grid.top + grid.rows - 1;
    if (mode == 0)
      grid.Erase(grid.row, grid.column, bottom, grid.columns);
    else if (mode == 1)
      grid.Erase(grid.top, 0, grid.row, grid.column + 1);
    else
      grid.Erase(grid.top, 0, bottom, grid.columns);
    break;
  }
  case 'X':
    grid.Erase(grid.row, grid.column, grid.row, grid.column + n);
    break;
  default:
    break; // colours and the rest show nothing
  }
}

size_t Utf8Length(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0)
    return 2;
  if ((lead & 0xF0) == 0xE0)
    return 3;
  if ((lead & 0xF8) == 0xF0)
    return 4;
  return 1;
}

} // namespace

std::string RenderScreen(std::string_view bytes, int columns, int rows) {
  Grid grid{columns, rows, {}};
  grid.Line(0);
  size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte == 0x1b && at + 1 < bytes.size() && bytes[at + 1] == '[') {
      at += 2;
      bool isPrivate = at < bytes.size() && (bytes[at] == '?' || bytes[at] == '>');
      if (isPrivate)
        ++at;
      std::vector<int> parameters{0};
      bool any = false;
      while (at < bytes.size() &&
             (std::isdigit(static_cast<unsigned char>(bytes[at])) || bytes[at] == ';')) {
        any = true;
        if (bytes[at] == ';')
          parameters.push_back(0);
        else
          parameters.back() = parameters.back() * 10 + (bytes[at] - '0');
        ++at;
      }
      // An empty list tells a bare sequence from one with parameters; ";5" gives 0 and 5.
      if (!any)
        parameters.clear();
      if (at < bytes.size()) {
        ApplyCsi(grid, bytes[at], parameters, isPrivate);
        ++at;
      }
    } else if (byte == 0x1b && at + 1 < bytes.size() && bytes[at + 1] == ']') {
      // A title: up to BEL or ESC "\".
      at += 2;
      while (at < bytes.size() && bytes[at] != '\a' && bytes[at] != 0x1b)
        ++at;
      // ESC "\" takes two bytes, BEL one. An unfinished title runs past the end, which stops the
      // loop.
      at += at < bytes.size() && bytes[at] == 0x1b ? 2u : 1u;
    } else if (byte == 0x1b) {
      at += 2; // a two-byte sequence
    } else if (byte == '\r') {
      grid.MoveTo(grid.row, 0);
      ++at;
    } else if (byte == '\n') {
      grid.wrapPending = false;
      grid.LineFeed();
      ++at;
    } else if (byte == '\b') {
      grid.MoveTo(grid.row, grid.column - (grid.wrapPending ? 0 : 1));
      ++at;
    } else if (byte == '\t') {
      grid.MoveTo(grid.row, (grid.column / 8 + 1) * 8);
      ++at;
    } else if (byte < 0x20 || byte == 0x7f) {
      ++at; // BEL and other controls show nothing
    } else {
      // The length is cut to the bytes left, so a character broken off at the end is still one
      // cell.
      const size_t length = std::min(Utf8Length(byte), bytes.size() - at);
      grid.Put(std::string(bytes.substr(at, length)));
      at += length;
    }
  }
  std::vector<std::string> text;
  for (const std::vector<std::string> &line : grid.lines) {
    std::string row;
    for (const std::string &cell : line)
      row += cell;
    // For a blank row the search gives npos, and npos + 1 is 0, so the whole row goes.
    row.erase(row.find_last_not_of(' ') + 1);
    text.push_back(row);
  }
  // Erasing down to the window's bottom creates blank rows, which must not count as text.
  while (!text.empty() && text.back().empty())
    text.pop_back();
  std::string screen;
  for (size_t index = 0; index < text.size(); ++index)
    screen += (index > 0 ? "\n" : "") + text[index];
  return screen;
}

// Expected text takes the same path as real output, so wrapping and trailing blanks come out alike
// on both sides.
std::string ScreenOf(std::string_view text) {
  return RenderScreen(e2e::OnScreen(text));
}

} // namespace wine
