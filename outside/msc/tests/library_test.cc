// The built libmsc.so through its five entry points: what it exports, the error codes of
// each misuse, no speech (10118), the session limit (12007) and a missing model (10114).
// No decoder runs here: the audio is silence or a tone.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "outside/msc/tests/msc_binding.h"
#include "tests/support/child_process.h"

namespace msctest {
namespace {

using sdktest::Join;
using sdktest::Pcm;
using sdktest::Silence;
using sdktest::Tone;

constexpr char kProgramLogin[] = "appid = 7d31b0e4, work_dir = .";
constexpr char kProgramSession[] =
    "sub = iat, domain = iat, language = en_us, accent = mandarin, sample_rate = 16000, result_type = plain, "
    "result_encoding = gb2312,vad_eos = 100000,vad_bos = 100000";
constexpr size_t kBlock = 6400;  // 200 ms at 16 kHz

const MscBinding& LoggedIn() {
    const MscBinding& msc = BuiltLibrary();
    EXPECT_EQ(msc.login(nullptr, nullptr, kProgramLogin), MSC_SUCCESS);
    return msc;
}

// Every dynamic symbol the library defines is listed with nm, and the set must equal exactly these
// five names, so any extra exported helper fails the test; a version suffix after '@' is cut off
// before comparing.
TEST(MscLibrary, ExportsOnlyTheFiveEntryPoints) {
    int status = -1;
    const std::string listing =
        testsupport::RunAndCapture({"nm", "-D", "--defined-only", BuiltLibraryFile().string()}, &status);
    ASSERT_EQ(status, 0);
    std::set<std::string> exported;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        // Only lines that split into address, type and name are counted; any other line is
        // skipped.
        if (fields >> address >> type >> name) exported.insert(name.substr(0, name.find('@')));
    }
    EXPECT_EQ(exported, (std::set<std::string>{"MSPLogin", "QISRAudioWrite", "QISRGetResult", "QISRSessionBegin",
                                               "QISRSessionEnd"}));
}

// A private copy is used so that no login done by other tests in the process is already in place.
TEST(MscLibrary, LoginIsNeededAndChecked) {
    testsupport::TempDir folder;
    const MscBinding msc = FreshLibraryCopy(folder);
    int error = -1;
    EXPECT_EQ(msc.session_begin(nullptr, kProgramSession, &error), nullptr);
    EXPECT_EQ(error, MSC_ERROR_NOT_LOGGED_IN);

    // The five refused texts are null, empty, no appid, an appid without '=' and an empty appid
    // value; after each refusal the library must still be logged out.
    for (const char* refused : {static_cast<const char*>(nullptr), "", "work_dir = .", "appid", "appid = ,x = 1"}) {
        // A null text cannot be streamed, so "null" is printed in its place.
        EXPECT_EQ(msc.login(nullptr, nullptr, refused), MSC_ERROR_INVALID_PARAMETERS) << (refused ? refused : "null");
        error = -1;
        EXPECT_EQ(msc.session_begin(nullptr, kProgramSession, &error), nullptr);
        EXPECT_EQ(error, MSC_ERROR_NOT_LOGGED_IN);
    }

    // Only the valid login opens the way to a session, and that session gets a non-null id.
    ASSERT_EQ(msc.login(nullptr, nullptr, kProgramLogin), MSC_SUCCESS);
    Session session(msc, kProgramSession);
    EXPECT_EQ(session.begin_error(), MSC_SUCCESS);
    EXPECT_NE(session.id(), nullptr);
}

// The refusals cover an unsupported rate, a non-numeric wait, an unknown encoding and an entry
// without '='.
TEST(MscLibrary, RefusedSessionParameters) {
    const MscBinding& msc = LoggedIn();
    for (const char* params : {"sample_rate = 44100", "vad_eos = later", "result_encoding = big5", "sub = iat, oops"}) {
        int error = -1;
        EXPECT_EQ(msc.session_begin(nullptr, params, &error), nullptr) << params;
        EXPECT_EQ(error, MSC_ERROR_INVALID_PARAMETERS) << params;
    }
    // Refusals leave no session open behind them.
    Session session(msc, kProgramSession);
    EXPECT_EQ(session.begin_error(), MSC_SUCCESS);
}

// While one session is open a second begin gets MSC_ERROR_BUSY; leaving the block runs the first
// Session's destructor, which ends it and frees the slot.
TEST(MscLibrary, OneSessionAtATime) {
    const MscBinding& msc = LoggedIn();
    std::string first_id;
    {
        Session first(msc, kProgramSession);
        ASSERT_EQ(first.begin_error(), MSC_SUCCESS);
        // A copy of the id text, used below after its session has ended.
        first_id = first.id();
        int error = -1;
        EXPECT_EQ(msc.session_begin(nullptr, kProgramSession, &error), nullptr);
        EXPECT_EQ(error, MSC_ERROR_BUSY);
    }
    // Null parameters are accepted, so a session can begin on the library's defaults.
    Session second(msc, nullptr);
    ASSERT_EQ(second.begin_error(), MSC_SUCCESS);
    EXPECT_NE(first_id, second.id());
    // The ended session's id names nothing now.
    int ep = -1, rec = -1, error = -1;
    // Every call that takes an id must refuse the ended one as an invalid handle.
    EXPECT_EQ(msc.audio_write(first_id.c_str(), nullptr, 0, MSC_AUDIO_SAMPLE_LAST, &ep, &rec), MSC_ERROR_INVALID_HANDLE);
    EXPECT_EQ(msc.get_result(first_id.c_str(), &rec, 0, &error), nullptr);
    EXPECT_EQ(error, MSC_ERROR_INVALID_HANDLE);
    EXPECT_EQ(msc.session_end(first_id.c_str(), "normal"), MSC_ERROR_INVALID_HANDLE);
}

// The cases run in table order on one session, and the order matters: the refused writes must
// leave the session still waiting for its first block, and the last two rows are refused only
// because "last block" has already closed the audio.
TEST(MscLibrary, MisusedCallsGiveTheirCodes) {
    const MscBinding& msc = LoggedIn();
    Session session(msc, kProgramSession);
    ASSERT_EQ(session.begin_error(), MSC_SUCCESS);
    const Pcm quiet = Silence(200);
    const char* id = session.id();
    int ep = -1, rec = -1;
    struct Case {
        const char* name;
        const char* id;
        const void* data;
        unsigned int bytes;
        int status;
        int* ep;
        int expected;
    };
    const Case cases[] = {
        {"no id", nullptr, quiet.data(), kBlock, MSC_AUDIO_SAMPLE_FIRST, &ep, MSC_ERROR_INVALID_HANDLE},
        {"unknown id", "msc-session-0", quiet.data(), kBlock, MSC_AUDIO_SAMPLE_FIRST, &ep, MSC_ERROR_INVALID_HANDLE},
        {"audio status 3", id, quiet.data(), kBlock, 3, &ep, MSC_ERROR_INVALID_ARGUMENT},
        {"audio status 0", id, quiet.data(), kBlock, 0, &ep, MSC_ERROR_INVALID_ARGUMENT},
        {"no data", id, nullptr, kBlock, MSC_AUDIO_SAMPLE_CONTINUE, &ep, MSC_ERROR_INVALID_ARGUMENT},
        {"no endpoint out", id, quiet.data(), kBlock, MSC_AUDIO_SAMPLE_CONTINUE, nullptr, MSC_ERROR_INVALID_ARGUMENT},
        {"first block", id, quiet.data(), kBlock, MSC_AUDIO_SAMPLE_FIRST, &ep, MSC_SUCCESS},
        {"last block", id, nullptr, 0, MSC_AUDIO_SAMPLE_LAST, &ep, MSC_SUCCESS},
        {"after the last", id, quiet.data(), kBlock, MSC_AUDIO_SAMPLE_CONTINUE, &ep, MSC_ERROR_INVALID_ARGUMENT},
        {"second last", id, nullptr, 0, MSC_AUDIO_SAMPLE_LAST, &ep, MSC_ERROR_INVALID_ARGUMENT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(msc.audio_write(c.id, c.data, c.bytes, c.status, c.ep, &rec), c.expected) << c.name;
    int error = -1;
    // A null status pointer is refused even on a valid session.
    EXPECT_EQ(msc.get_result(id, nullptr, 0, &error), nullptr);
    EXPECT_EQ(error, MSC_ERROR_INVALID_ARGUMENT);
}

// Nothing but quiet: the utterance ends at vad_bos (or at the last block) and the fetch
// says that no speech was heard, with the complete status, as often as it is asked.
TEST(MscLibrary, SilenceIsNoSpeech) {
    const MscBinding& msc = LoggedIn();
    struct Case {
        const char* params;
        Pcm audio;
        size_t block;    // 200 ms
        bool write_last;
        int writes;      // up to and including the one that found the end
        int endpoint;    // after the writes
    };
    // Block counts follow from vad_bos: 1000 ms / 200 ms per block = 5 writes, and 600 ms / 200 ms
    // = 3 writes at 8 kHz, where a 200 ms block is 3200 bytes. The program string's 100 s wait
    // outlasts 1000 ms of quiet, so the endpoint is still looking for speech and its 6 writes are
    // 5 blocks plus the empty last one. The tone case expects the same as silence, so this tone is
    // not taken for speech.
    const Case cases[] = {
        {"vad_bos = 1000, vad_eos = 500", Silence(3000), kBlock, false, 5, MSC_EP_AFTER_SPEECH},
        {"vad_bos = 1000, vad_eos = 500", Tone(3000, 440, 200), kBlock, false, 5, MSC_EP_AFTER_SPEECH},
        {kProgramSession, Silence(1000), kBlock, true, 6, MSC_EP_LOOKING_FOR_SPEECH},
        {"sample_rate = 8000, vad_bos = 600", Silence(2000, 8000), kBlock / 2, false, 3, MSC_EP_AFTER_SPEECH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        Session session(msc, c.params);
        ASSERT_EQ(session.begin_error(), MSC_SUCCESS);
        ASSERT_EQ(session.WriteBlocks(c.audio, c.block), MSC_SUCCESS);
        if (c.write_last) {
            ASSERT_EQ(session.WriteLast(), MSC_SUCCESS);
        }
        EXPECT_EQ(session.writes(), c.writes);
        EXPECT_EQ(session.endpoint(), c.endpoint);
        EXPECT_EQ(session.recog(), MSC_REC_STATUS_SUCCESS) << "the verdict is there to fetch";
        // The no-speech answer is given again on a second ask; the verdict is not used up.
        for (int ask = 0; ask < 2; ++ask) {
            int status = -1, error = -1;
            EXPECT_EQ(msc.get_result(session.id(), &status, 0, &error), nullptr);
            EXPECT_EQ(error, MSC_ERROR_NO_SPEECH);
            EXPECT_EQ(status, MSC_REC_STATUS_COMPLETE);
        }
    }
}

// With the program's vad_bos of 100 s, quiet goes on past the 60 s a session may hold.
TEST(MscLibrary, SessionLimitExpires) {
    // 60000 ms at 200 ms per block is 300 writes, all accepted, leaving the recognition
    // incomplete.
    const MscBinding& msc = LoggedIn();
    Session session(msc, kProgramSession);
    ASSERT_EQ(session.begin_error(), MSC_SUCCESS);
    const Pcm minute = Silence(60 * 1000);
    ASSERT_EQ(session.WriteBlocks(minute, kBlock), MSC_SUCCESS);
    EXPECT_EQ(session.writes(), 300);
    EXPECT_EQ(session.recog(), MSC_REC_STATUS_INCOMPLETE);
    int ep = -1, rec = -1, error = -1, status = -1;
    // One sample more is beyond the limit, and the session stays expired.
    EXPECT_EQ(msc.audio_write(session.id(), minute.data(), 2, MSC_AUDIO_SAMPLE_CONTINUE, &ep, &rec),
              MSC_ERROR_SESSION_EXPIRED);
    EXPECT_EQ(msc.audio_write(session.id(), minute.data(), 2, MSC_AUDIO_SAMPLE_CONTINUE, &ep, &rec),
              MSC_ERROR_SESSION_EXPIRED);
    // After expiry, neither closing the audio nor fetching gets past the expired code.
    EXPECT_EQ(msc.audio_write(session.id(), nullptr, 0, MSC_AUDIO_SAMPLE_LAST, &ep, &rec), MSC_ERROR_SESSION_EXPIRED);
    EXPECT_EQ(msc.get_result(session.id(), &status, 0, &error), nullptr);
    EXPECT_EQ(error, MSC_ERROR_SESSION_EXPIRED);
}

// A model folder without the model: the "service" cannot be reached once there is speech
// to send it. A private copy of the library keeps this login away from the other tests.
TEST(MscLibrary, MissingModelIsUnreachable) {
    testsupport::TempDir folder;
    // The copy lets this test log in with its own model root, which would otherwise conflict with
    // the shared library's login.
    const MscBinding msc = FreshLibraryCopy(folder);
    const std::string login = "appid = 7d31b0e4, model_root = " + (folder / "no-models").string();
    ASSERT_EQ(msc.login(nullptr, nullptr, login.c_str()), MSC_SUCCESS);
    Session session(msc, "vad_eos = 400, vad_bos = 3000");
    ASSERT_EQ(session.begin_error(), MSC_SUCCESS);
    // 400 ms of quiet, 1 s of tone, then 1 s of quiet: the tone counts as speech and the trailing
    // quiet passes vad_eos of 400 ms, which ends the utterance.
    ASSERT_EQ(session.WriteBlocks(Join({Silence(400), Tone(1000, 440, 8000), Silence(1000)}), kBlock), MSC_SUCCESS);
    EXPECT_EQ(session.endpoint(), MSC_EP_AFTER_SPEECH);
    const Session::Fetched fetched = session.FetchAll();
    // The failure shows up only in the fetch, which still ends with the complete status and no
    // text.
    EXPECT_EQ(fetched.error, MSC_ERROR_NET_TIMEOUT);
    EXPECT_EQ(fetched.status, MSC_REC_STATUS_COMPLETE);
    EXPECT_EQ(fetched.text, "");
}

}  // namespace
}  // namespace msctest
