// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Results returned by the dialogs' ShowModal(): the button that closed the dialog.
namespace tessimar {

inline constexpr int kModalResultOk = 1;
inline constexpr int kModalResultCancel = 2;

}  // namespace tessimar
