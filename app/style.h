// The window's fixed texts, colours, fonts and the looks of its controls.
#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

#include <initializer_list>
#include <utility>

#include "preview_geometry.h"

class QComboBox;
class QLabel;
class QPainter;
class QRect;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace posquill {

inline constexpr const char* APP_NAME = "Posquill";
inline constexpr const char* WINDOW_TITLE = "Brindlewick - Posquill v1.1";

inline constexpr const char* BG = CANVAS_BG.data(); // the window around the preview is its colour
inline constexpr const char* FG = "#e0e0e0";
inline constexpr const char* FG_DIM = "#909090";
inline constexpr const char* FIELD_BG = "#303030";
inline constexpr const char* SAVE_BG = "#404040";
inline constexpr const char* PRINT_BG = "#2d6a2d";
inline constexpr const char* PRINT_FG = "#ffffff";
inline constexpr const char* STATUS_BG = "#181818";
// The one-pixel ring around whichever control has the keyboard focus.
inline constexpr const char* FOCUS_RING = "#5b9bd5";
// The selected row of an open list: light with dark text, so it stands out from the dark
// rows around it (over 7 : 1) and its text reads well on it (over 10 : 1).
inline constexpr const char* SELECT_BG = "#9cc3ea";
inline constexpr const char* SELECT_FG = "#101010";
// The text of a number field the program cannot read (over 5.7 : 1 on the field).
inline constexpr const char* WARN_FG = "#ff8a80";

// The gap QLineEdit keeps on each side between its contents rectangle and its text.
inline constexpr int LINE_EDIT_TEXT_GAP = 2;

// A copy of `p` with the given roles in the given colours ("#rrggbb").
QPalette with_colours(QPalette p,
                      std::initializer_list<std::pair<QPalette::ColorRole, const char*>> roles);

// Looks of single controls, through their palettes; the application's flat style (see
// use_flat_look) draws the entries' and combo boxes' fields to match.
void apply_label_look(QLabel* label, const char* text_colour); // labels, note and headings
void apply_status_look(QLabel* status);
void apply_entry_look(QLineEdit* entry); // the six number entries
// A number entry's text in the warning colour, or back in the usual one.
void show_entry_unusable(QLineEdit* entry, bool unusable);
void apply_text_box_look(QPlainTextEdit* box); // the two address boxes

QFont heading_font();      // "Segoe UI" 9 point bold, or the system's stand-in
QFont loading_note_font(); // "Segoe UI" 8 point

// The focus ring along the inside of `rect`.
void draw_focus_ring(QPainter& painter, const QRect& rect);

// Switches the application to the flat built-in look where that style exists (silently
// keeps the current one otherwise), drawing the number entries flat in either case.
void use_flat_look();
// Field and text colours of a combo box, through its palette so the drop-down arrow and
// the popup keep the built-in look.
void apply_combo_look(QComboBox* box);

// Fixed widths counted in characters of the widget's font (its "0" as the average).
void set_width_chars(QLineEdit* entry, int chars);
void set_width_chars(QComboBox* box, int chars);
void set_size_chars(QPlainTextEdit* box, int chars, int lines);

} // namespace posquill
