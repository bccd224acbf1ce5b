// The engine in this process, over a copy of VORIN.dll's folder with the test configuration
// library, the link driver test double and the trace writer, with LU session doubles; and the
// files a front end creates for a diagnostic.
#pragma once

#include <string>
#include <vector>

#include "fake_link_driver.h"
#include "recording_session.h"
#include "vorin_fixture.h"

namespace vorintest {

class EngineTest : public VorinTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Initialize, SetConfig (the test configuration library reads FAKE_CONFIG and the rest as
  // they are set now), SetParameters.
  void StartEngine();
  RECORDING_SESSION* Session(DWORD lu);
  // A record naming a file the engine cannot open.
  OFSTRUCT Unopenable();
  std::vector<BYTE> ReadBytes(const std::string& hostPath);

  // The link driver of the output folder the configuration names (as DRVTEST.DLL); the
  // test double's state is bound when it is that double.
  std::string m_strDriver = "DRVTEST.DLL";
  HMODULE m_hEngineFile = nullptr;
  HMODULE m_hFake = nullptr;
  fakelink::STATE* m_fake = nullptr;
  char m_release[28] = {};
};

}  // namespace vorintest
