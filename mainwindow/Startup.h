#pragma once
// Start-up: the application's eight windows, created once and in a fixed order.
#include <new>

// Creates a window as the application object does: the global designates the window before its
// construction runs (so the construction, and windows it calls into, can reach it), and is reset
// to null when the construction fails. This is the one way a window global is set: the windows'
// constructors do not set their own.
template <class T>
T* CreateForm(T*& global) {
    void* memory = ::operator new(sizeof(T));
    global = static_cast<T*>(memory);
    try {
        global = new (memory) T(nullptr);
    } catch (...) {
        global = nullptr;
        ::operator delete(memory);
        throw;
    }
    return global;
}

// Creates Form1 .. Form8 in order. When a construction fails, the windows created before it are
// released and the exception passes on.
void CreateForms();
// Releases every window that CreateForms created, the last created first, and resets the globals.
void ReleaseForms();

// Drops the polish that Qt queued for every control created so far. Qt polishes a window and all
// its controls at the latest when the window is first shown (and wherever a size or a picture of a
// control needs it), so this changes only when the hidden windows' few thousand controls get their
// style: at their window's first show instead of in the first pass of the event loop, where that
// work held up the main window's first paint. Call it once the main window is shown.
void DeferPolishOfHiddenWindows();

// The whole run: creates the windows, shows the main window and runs the event loop until the
// main window closes. Returns the process's exit status: 0 after a normal end, 1 when start-up
// failed (the message is shown in a box and written to stderr), and 1 with a message on stderr
// when the window system cannot start (no display given, or none that answers).
// Environment, for unattended runs:
//   TARVO_NO_ERROR_BOX=1     a start-up failure goes to stderr only, without the modal box;
//   TARVO_EXIT_WHEN_SHOWN=1  print "shown" once the main window is shown and end (benchmarks).
int RunApplication(int& argc, char** argv);
