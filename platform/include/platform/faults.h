// Fault injection for tests: make the n-th next call of a named platform
// operation fail, so that the program's failure paths can be exercised.
//   zg::FailCall("IDirectDraw7::CreateSurface");      // the next call fails
//   zg::FailCall("IDirect3D7::CreateDevice", 2);      // the second next call fails
// Names are "Interface::Method" for COM calls and the plain name otherwise.
#pragma once

namespace zg {

void FailCall(const char* name, int nth = 1);
void ClearFailures();
// Called by the platform at the top of an operation: true when this call is
// to fail.
bool ShouldFail(const char* name);

}  // namespace zg
