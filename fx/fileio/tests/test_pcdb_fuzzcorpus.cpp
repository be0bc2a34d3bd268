// Replays the inputs that the Commit index fuzz target keeps (fuzz-corpus-pcdb/): indexes as
// the node writes them and hostile ones named after their fault. The good ones load and come
// back the same after a write; the bad ones are refused as a whole, without a message (the
// node reports them in its own words); none crashes, reads out of bounds or leaks.
#include "ZuiPCDB.h"
#include "capture.h"
#include "fuzz_replay.h"
#include "pcdb_fuzz_one.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {


} // namespace

TEST(PcdbFuzzCorpus, GoodIndexesLoadAndBadOnesAreRefused) {
    MessageCapture quiet;
    const int n = zuReplayCorpus((std::string(ZU_TEST_SOURCE_DIR) + "/fuzz-corpus-pcdb").c_str(), [](const std::string& bytes,
                                                                          const std::string& name) {
        SCOPED_TRACE(name);
        pcdbfuzz::fuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        const std::string path = pcdbfuzz::scratch() + "/replayed.pcdb";
        std::ofstream(path, std::ios::binary) << bytes;
        ZuiPCDB record;
        record.indexPath = ZuiName(path.c_str());
        const ZuiPCDB::ReadResult r = record.read();
        if (name.compare(0, 5, "good-") == 0) {
            EXPECT_EQ(r, ZuiPCDB::Loaded);
        } else {
            EXPECT_EQ(r, ZuiPCDB::Corrupt);
            EXPECT_EQ(record.getCount(), 0);
            EXPECT_EQ(record.names.getSize(), 0);
        }
    });
    EXPECT_GE(n, 13);
    EXPECT_EQ(quiet.text(), "");
}

TEST(PcdbFuzzCorpus, AMissingIndexIsNoCorruption) {
    ZuiPCDB record;
    record.indexPath = ZuiName((pcdbfuzz::scratch() + "/no-such.pcdb").c_str());
    EXPECT_EQ(record.read(), ZuiPCDB::Missing);
}
