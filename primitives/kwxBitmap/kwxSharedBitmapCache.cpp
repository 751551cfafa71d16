// The process-wide cache behind kwxBitmap::getSharedBitmap / releaseSharedBitmap: pictures loaded once, shared
// by every holder, deleted with the last release. One lock guards the entries, a load from disk included.
#include "kwxBitmap.h"

#include "kwxLog/kwxLog.h"

#include <wx/bitmap.h>
#include <wx/thread.h>

#include <vector>

namespace {
struct SharedBitmapEntry {
    kwxBitmap* bitmap;
    int refCount;
    wxString fileName;
};

struct SharedBitmapCache {
    wxCriticalSection lock;
    std::vector<SharedBitmapEntry> entries;
};

// Made on first use and never destroyed: a release during process exit never meets a dead lock. The bitmaps
// still held at exit are not deleted.
SharedBitmapCache& cache()
{
    static SharedBitmapCache* instance = new SharedBitmapCache;
    return *instance;
}
} // namespace

kwxBitmap* kwxBitmap::getSharedBitmap(const wxString& fileName)
{
    SharedBitmapCache& c = cache();
    wxCriticalSectionLocker locker(c.lock);
    for (SharedBitmapEntry& entry : c.entries) {
        if (entry.fileName.CmpNoCase(fileName) == 0) {
            ++entry.refCount;
            kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "Incremented shared bitmap");
            return entry.bitmap;
        }
    }
    kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "Loading new shared bitmap");
    auto* bitmap = new kwxBitmap(fileName, wxBITMAP_TYPE_ANY);
    if (bitmap->IsOk() && bitmap->width > 0) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "Loaded shared bitmap");
        c.entries.push_back({bitmap, 1, fileName});
        return bitmap;
    }
    kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Loading of shared bitmap failed");
    delete bitmap;
    return nullptr;
}

void kwxBitmap::releaseSharedBitmap(kwxBitmap* bitmap)
{
    if (bitmap == nullptr)
        return;
    SharedBitmapCache& c = cache();
    wxCriticalSectionLocker locker(c.lock);
    for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
        if (it->bitmap != bitmap)
            continue;
        --it->refCount;
        kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "Decremented shared bitmap");
        if (it->refCount == 0) {
            delete it->bitmap;
            c.entries.erase(it);
            kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "Deleted shared bitmap");
        }
        return;
    }
    kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Unknown shared bitmap");
}
