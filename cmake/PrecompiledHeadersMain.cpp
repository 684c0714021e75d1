// SPDX-License-Identifier: GPL-3.0-or-later
// The one source of the programs that only make the precompiled headers.
int main() { return 0; }
