// The one source of the object libraries that only make the precompiled headers.
