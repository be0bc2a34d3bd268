// The counted instance of the media database.
#include "ZuiMediaDB.h"

ZuiMediaDB* ZuiMediaDB::s_instance = nullptr;
int ZuiMediaDB::s_references = 0;

ZuiMediaDB::ZuiMediaDB() {}

ZuiMediaDB::~ZuiMediaDB() {
    if (s_instance == this) s_instance = nullptr;
}

ZuiMediaDB* ZuiMediaDB::getReference() {
    if (!s_instance) s_instance = new ZuiMediaDB;
    s_references++;
    return s_instance;
}

void ZuiMediaDB::releaseReference(ZuiMediaDB** holder) {
    if (!holder || !*holder) return;
    *holder = nullptr;
    if (s_references > 0 && --s_references == 0) delete s_instance;
}
