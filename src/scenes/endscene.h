// The closing picture: the last rotozoom frame fades out, the picture is drawn over it and
// held, then faded out before the shutdown.
#pragma once

namespace zb {

void EndScene();

}  // namespace zb
