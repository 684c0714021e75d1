// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own pictures, compiled into tessimar_resources (Qt resource system):
//   :/glyphs/LEDOFF.png  15x15 dark-green round lamp, transparent background (idle Start button)
//   :/glyphs/LEDON.png   15x15 bright-green round lamp (running)
//   :/icons/tessimar-16.png, -32, -48, -256  the program icon (oscilloscope screen, one sine cycle)
// A picture that cannot be loaded comes back null; callers go on without it.
#include <QIcon>
#include <QPixmap>

namespace tessimar::resources {

inline constexpr char kLedOffPath[] = ":/glyphs/LEDOFF.png";
inline constexpr char kLedOnPath[] = ":/glyphs/LEDON.png";

QPixmap LedOffGlyph();
QPixmap LedOnGlyph();
// All sizes of the program icon in one QIcon, for QApplication::setWindowIcon.
QIcon ProgramIcon();

}  // namespace tessimar::resources
