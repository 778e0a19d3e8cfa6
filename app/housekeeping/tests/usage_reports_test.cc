// The reports' addresses and the values behind them, read from real files.
#include "app/housekeeping/usage_reports.h"
#include "platform/profile_store.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace parlomo {
namespace {

// Spaces become %20 and & becomes %26, and the non-ASCII character is escaped byte by byte. The
// appkey fills uuid, sn and pushChannelId, and the serial goes to imei.
TEST(UsageReportsTest, AddressesCarryEveryValueEncoded) {
    ReportValues values{u"2.1", u"beta", u"a b&c", u"SN 中"};
    const std::u16string base = u"http://127.0.0.1:2226";
    EXPECT_EQ(DeviceReportUrl(base, values),
              u"http://127.0.0.1:2226/tv-server/informationSubmission?uuid=a%20b%26c&customerChannel=beta"
              u"&sn=a%20b%26c&pushChannelId=a%20b%26c&imei=SN%20%e4%b8%ad&version=2.1");
    EXPECT_EQ(KeyDownReportUrl(base, values),
              u"http://127.0.0.1:2226/mouseRequestHabitDao.json?uuid=a%20b%26c&customerChannel=beta"
              u"&action_type=key_down&resultCode=200&imei=SN%20%e4%b8%ad&version=2.1");
    // The third argument becomes resultCode. Key-down always sends 200.
    EXPECT_EQ(KeyUpReportUrl(base, values, 10114),
              u"http://127.0.0.1:2226/mouseRequestHabitDao.json?uuid=a%20b%26c&customerChannel=beta"
              u"&action_type=key_up&resultCode=10114&imei=SN%20%e4%b8%ad&version=2.1");
    // Default values still produce every parameter, just empty.
    EXPECT_EQ(KeyDownReportUrl(base, ReportValues{}),
              u"http://127.0.0.1:2226/mouseRequestHabitDao.json?uuid=&customerChannel=&action_type=key_down"
              u"&resultCode=200&imei=&version=")
        << "missing values are sent empty";
}

// The version comes from Update.ini in the program folder under [MAINVER]. Channel, appkey and SN
// come from the settings file.
TEST(UsageReportsTest, ValuesComeFromUpdateIniAndTheSettings) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "Update.ini", "[MAINVER]\nmainver=3.2.1\n");
    testsupport::WriteFile(dir / "custom.ini",
                           "[channel]\nchannel=store\n[appkey]\nappkey=" + std::string(300, 'k') + "\n[SN]\nSN=42\n");
    std::unique_ptr<ProfileStore> profile = MakeProfileStore();
    ReportValues values = ReadReportValues(*profile, (dir / "custom.ini").string(), dir.path().string() + "/");
    EXPECT_EQ(values.version, u"3.2.1");
    EXPECT_EQ(values.channel, u"store");
    // 300 characters of appkey are cut to the first 259.
    EXPECT_EQ(values.appkey, std::u16string(259, u'k')) << "at most 259 characters";
    EXPECT_EQ(values.sn, u"42");
    // Missing files give empty values instead of failing.
    values = ReadReportValues(*profile, (dir / "missing.ini").string(), (dir / "nowhere").string() + "/");
    EXPECT_EQ(values.version + values.channel + values.appkey + values.sn, u"");
}

}  // namespace
}  // namespace parlomo
