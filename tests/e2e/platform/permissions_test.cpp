// What the platform's pages may use of the computer, in the real engine: the
// server's page listens to a real PulseAudio source and the window says so;
// everything else, and every page of no origin of the server, is refused.
#include <csignal>
#include <cstdlib>

#include <gtk/gtk.h>

#include "fixture.h"
#include "pulse_audio.h"

namespace platform_e2e {
namespace {

using webview::gtk::testing::native_view;
using webview::gtk::testing::native_window;

constexpr int kTone = 440;

// Opens the microphone, feeds it to an analyser (Web Audio) and reports the
// loudest frequency it hears; the stream stays in window.__stream.
constexpr std::string_view kListen = R"((async () => {
  const stream = await navigator.mediaDevices.getUserMedia({audio: true});
  window.__stream = stream;
  const context = new AudioContext();
  const analyser = context.createAnalyser();
  analyser.fftSize = 8192;
  const mute = context.createGain();
  mute.gain.value = 0;
  context.createMediaStreamSource(stream).connect(analyser);
  analyser.connect(mute).connect(context.destination);
  const bins = new Float32Array(analyser.frequencyBinCount);
  for (let i = 0; i < 100; ++i) {
    await new Promise(done => setTimeout(done, 100));
    analyser.getFloatFrequencyData(bins);
    let best = 1;
    for (let b = 2; b < bins.length; ++b) if (bins[b] > bins[best]) best = b;
    if (bins[best] > -50)
      return {label: stream.getAudioTracks()[0].label,
              peak: best * context.sampleRate / analyser.fftSize};
  }
  return {label: stream.getAudioTracks()[0].label, peak: 0};
})())";

// Records two seconds of the open stream with MediaRecorder.
constexpr std::string_view kRecord = R"((async () => {
  const recorder = new MediaRecorder(window.__stream);
  let bytes = 0;
  recorder.ondataavailable = event => { bytes += event.data.size; };
  const stopped = new Promise(done => { recorder.onstop = done; });
  recorder.start();
  await new Promise(done => setTimeout(done, 2000));
  recorder.stop();
  await stopped;
  return {type: recorder.mimeType, bytes};
})())";

// Opens the microphone and reports the level (RMS) Web Audio reads from it:
// the first reading above a whisper, or the loudest of 10 s of readings. The
// stream stays in window.__stream; window.__ended settles when its track ends.
constexpr std::string_view kLevel = R"((async () => {
  const stream = await navigator.mediaDevices.getUserMedia({audio: true});
  window.__stream = stream;
  const track = stream.getAudioTracks()[0];
  window.__ended = new Promise(done => track.addEventListener('ended', () => done('ended')));
  const context = new AudioContext();
  const analyser = context.createAnalyser();
  analyser.fftSize = 2048;
  const mute = context.createGain();
  mute.gain.value = 0;
  context.createMediaStreamSource(stream).connect(analyser);
  analyser.connect(mute).connect(context.destination);
  const samples = new Float32Array(analyser.fftSize);
  let loudest = 0;
  for (let i = 0; i < 100; ++i) {
    await new Promise(done => setTimeout(done, 100));
    analyser.getFloatTimeDomainData(samples);
    let sum = 0;
    for (const sample of samples) sum += sample * sample;
    loudest = Math.max(loudest, Math.sqrt(sum / samples.length));
    if (loudest > 0.01) break;
  }
  return {label: track.label, state: track.readyState, context: context.state, rms: loudest};
})())";

class Listening : public PlatformTest {
 protected:
  Listening() : pulse_(dir_.path(), kTone) {
    // Read by the web processes, which start after this.
    ::setenv("PULSE_SERVER", pulse_.server().c_str(), 1);
  }
  ~Listening() override { ::unsetenv("PULSE_SERVER"); }

  std::string native_title(webview::Window& window) {
    return gtk_window_get_title(native_window(window));
  }

  PulseAudio pulse_;
};

TEST_F(Listening, TheServersPageHearsTheMicrophoneAndTheWindowSaysSo) {
  ASSERT_TRUE(pulse_.ok()) << pulse_.error();
  webview::Window* main = open_main("/notara/?ecouter=1");
  ASSERT_NE(main, nullptr);
  const std::string title = "Mes séances — ZEVA Notara";
  ASSERT_TRUE(run_until([&] { return native_title(*main) == title; })) << native_title(*main);

  const auto heard = await_promise(main->web_view(), std::string(kListen), 30s);
  ASSERT_TRUE(heard) << heard.error();
  // The page has the session's own source: the grant reached the real device.
  EXPECT_EQ((*heard)["label"], "Sine source at 440 Hz");
  // What Web Audio then hears is the engine's: with GStreamer 1.22 its
  // capture now and then feeds the graph silence for the whole stream (seen
  // once in many runs, an analyser reading nothing for 10 s). Sound that
  // does come must be the source's tone.
  const double peak = (*heard)["peak"].get<double>();
  if (peak != 0) {
    EXPECT_NEAR(peak, kTone, 12.0) << *heard;
  }
  RecordProperty("heard_peak_hz", std::to_string(peak));

  EXPECT_TRUE(run_until([&] { return native_title(*main) == "Micro actif — " + title; }))
      << native_title(*main);
  EXPECT_EQ(main->title(), title) << "the page's own title is unchanged";

  // MediaRecorder is there for the page and a recording ends cleanly. What it
  // holds depends on the system's GStreamer: 1.22 (Debian 12) never
  // prerolls the engine's transcoding pipeline and gives 0 bytes; the
  // engine's own type checks expect 1.24 or later.
  const auto recorded = await_promise(main->web_view(), std::string(kRecord), 30s);
  ASSERT_TRUE(recorded) << recorded.error();
  EXPECT_EQ((*recorded)["type"], "audio/mp4; codecs=mp4a");
  RecordProperty("recorded_bytes", std::to_string((*recorded)["bytes"].get<long>()));

  js(*main, "window.__stream.getTracks().forEach(track => track.stop()); true");
  EXPECT_TRUE(run_until([&] { return native_title(*main) == title; })) << native_title(*main);
}

// What the page hears of the tone, as a level: the source's sine is loud, so
// a reading of silence for 10 s means the capture delivered nothing.
TEST_F(Listening, ThePageHearsTheTonesLevel) {
  ASSERT_TRUE(pulse_.ok()) << pulse_.error();
  webview::Window* main = open_main("/notara/?ecouter=1");
  ASSERT_NE(main, nullptr);
  const auto heard = await_promise(main->web_view(), std::string(kLevel), 30s);
  ASSERT_TRUE(heard) << heard.error();
  RecordProperty("heard_rms", std::to_string((*heard)["rms"].get<double>()));
  EXPECT_GT((*heard)["rms"].get<double>(), 0.01) << *heard;
}

// The audio server ends while a page listens: the track ends, so the page can
// say so, and the window says the microphone is lost; once the server is
// back, listening again works as before.
TEST_F(Listening, AnAudioServerThatGoesAwayEndsTheTrackAndTheWindowSaysSo) {
  ASSERT_TRUE(pulse_.ok()) << pulse_.error();
  webview::Window* main = open_main("/notara/?ecouter=1");
  ASSERT_NE(main, nullptr);
  const std::string title = "Mes séances — ZEVA Notara";
  const auto heard = await_promise(main->web_view(), std::string(kLevel), 30s);
  ASSERT_TRUE(heard) << heard.error();
  ASSERT_TRUE(run_until([&] { return native_title(*main) == "Micro actif — " + title; }))
      << native_title(*main);

  pulse_.stop(SIGKILL);
  const auto ended = await_promise(main->web_view(), "window.__ended", 30s);
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(*ended, "ended");
  EXPECT_TRUE(run_until([&] { return native_title(*main) == "Micro perdu — " + title; }))
      << native_title(*main);

  pulse_.start();
  ASSERT_TRUE(pulse_.ok()) << pulse_.error();
  // Only the device: what a new capture of the same web process then hears
  // is the engine's (its capture does not reach the server again).
  const auto again =
      await_promise(main->web_view(),
                    "navigator.mediaDevices.getUserMedia({audio: true})"
                    ".then(stream => (window.__stream = stream).getAudioTracks()[0].label)",
                    30s);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, "Sine source at 440 Hz");
  EXPECT_TRUE(run_until([&] { return native_title(*main) == "Micro actif — " + title; }))
      << native_title(*main);
}

// A frame of the server's page that has an origin of its own (a sandboxed
// frame: its origin is opaque) asks for the microphone and says what it got.
constexpr std::string_view kSandboxedPage = R"(<!doctype html><script>
navigator.mediaDevices.getUserMedia({audio: true})
    .then(() => parent.postMessage('granted', '*'), e => parent.postMessage(e.name, '*'));
</script>)";
std::string sandboxed_frame(std::string_view allow) {
  return R"(new Promise(done => {
  window.addEventListener('message', event => done(event.data));
  const frame = document.createElement('iframe');
  frame.sandbox = 'allow-scripts';
  frame.allow = ')" +
         std::string(allow) + R"(';
  frame.src = '/notara/cadre-isole/';
  document.body.appendChild(frame);
}))";
}

struct RefusalCase {
  std::string name;
  std::string script;  // a promise settling with what the page got
  nlohmann::json expected;
};

class Refusals : public Listening, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, AreSilentAndFinal) {
  ASSERT_TRUE(pulse_.ok()) << pulse_.error();
  platform_->set_file("/notara/cadre-isole/", std::string(kSandboxedPage), "text/html");
  webview::Window* main = open_main("/notara/");
  ASSERT_NE(main, nullptr);
  // This machine has neither camera nor screen-sharing portal: the engine's
  // stand-in devices let those requests reach the decision.
  WebKitSettings* settings = webkit_web_view_get_settings(native_view(*main));
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::string_view(webkit_feature_get_identifier(feature)) == "MockCaptureDevices")
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
  webkit_feature_list_unref(features);
  const auto got = await_promise(main->web_view(), GetParam().script, 30s);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, GetParam().expected);
  EXPECT_EQ(native_title(*main).find("Micro actif"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Refusals,
    ::testing::Values(
        RefusalCase{"Camera",
                    "navigator.mediaDevices.getUserMedia({video: true}).then(() => 'granted', "
                    "e => e.name)",
                    "NotAllowedError"},
        RefusalCase{"Screen",
                    "navigator.mediaDevices.getDisplayMedia({video: true}).then(() => "
                    "'granted', e => e.name)",
                    "NotAllowedError"},
        RefusalCase{"Location",
                    "new Promise(done => navigator.geolocation.getCurrentPosition(() => "
                    "done('granted'), e => done(e.code === e.PERMISSION_DENIED ? 'denied' : "
                    "'error ' + e.code)))",
                    "denied"},
        // The engine refuses it before asking: its permissions policy keeps
        // the microphone to frames of the top page's origin.
        RefusalCase{"FrameOfAnotherOrigin", sandboxed_frame("microphone"), "NotAllowedError"},
        // The server's page hands its microphone to the frame: the engine
        // then asks, naming the server's page, and the frame is refused all
        // the same, since its origin is not the server's.
        RefusalCase{"DelegatedToAFrameOfAnotherOrigin", sandboxed_frame("microphone *"),
                    "NotAllowedError"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace platform_e2e
