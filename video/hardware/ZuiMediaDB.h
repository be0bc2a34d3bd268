// The media database of captured frames, shared by reference count: the main program holds
// a reference for its whole run, the deck control one around a capture. This is its counted
// instance only: the table of frames and its file under sys.fastMediaPath are not kept yet,
// so the database loads and writes nothing.
#pragma once

class ZuiMediaDB {
public:
    // Takes a reference, making the instance on the first one.
    static ZuiMediaDB* getReference();
    // Drops the reference held in *holder and clears it; a null holder or pointer does
    // nothing. The last reference deletes the instance.
    static void releaseReference(ZuiMediaDB** holder);

    // The references held, and the instance (null when none is held).
    static int referenceCount() { return s_references; }
    static ZuiMediaDB* instance() { return s_instance; }

    virtual ~ZuiMediaDB();

private:
    ZuiMediaDB();
    static ZuiMediaDB* s_instance;
    static int s_references;
};
