// SPDX-License-Identifier: GPL-3.0-or-later
// The one source of the object libraries that only make the precompiled headers.
