#ifndef VORCommandMode_h
#define VORCommandMode_h

// How a command runs beside the others of its editor.
enum VORCommandMode {
  // Exclusive: when the engine starts it, it cancels the command that holds the focus and takes the
  // focus itself. When it ends, the focus is free and the editor's default command comes back.
  VORCommandModeExclusive = 0,
  // Shared: started beside the focused command, which keeps the focus; it never holds the focus
  // and lives until it ends itself, is cancelled directly, or its editor closes. Several shared
  // commands can live at once.
  VORCommandModeShared = 3,
};

// The result of Activate and Cancel.
enum VORStatusChangeRC {
  VORStatusChangeRCCompleted = 0,
  VORStatusChangeRCAborted = 1,
};

#endif
