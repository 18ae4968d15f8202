// Placing a widget on a grid with per-side margins and an alignment in its cell.
#pragma once

#include <QGridLayout>
#include <QMargins>
#include <QVBoxLayout>
#include <QWidget>

namespace posquill {

// An empty alignment stretches the widget across its cell (where it can grow); margins
// are empty space around it inside the cell.
inline void place(QGridLayout* grid, QWidget* w, int row, int col, int span, Qt::Alignment align,
                  QMargins margins) {
    auto* cell = new QVBoxLayout;
    cell->setContentsMargins(margins);
    cell->setSpacing(0);
    cell->addWidget(w, 0, align);
    grid->addLayout(cell, row, col, 1, span);
}

// A grid with no spacing whose spare room goes to an empty row and column after the
// content, so a larger window leaves everything at the top left.
inline QGridLayout* make_grid(QWidget* owner, int rows, int cols) {
    auto* grid = new QGridLayout(owner);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setRowStretch(rows, 1);
    grid->setColumnStretch(cols, 1);
    return grid;
}

inline constexpr Qt::Alignment LEFT = Qt::AlignLeft | Qt::AlignVCenter;
inline constexpr Qt::Alignment TOP_LEFT = Qt::AlignLeft | Qt::AlignTop;
inline constexpr Qt::Alignment CENTRED = Qt::AlignCenter;
inline constexpr Qt::Alignment STRETCHED = {};

} // namespace posquill
