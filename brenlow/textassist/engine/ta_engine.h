// The engine's operations as the Text Assist entry points call them.
#pragma once

#include "../text_assist.h"

const TA_ENGINE& TaEngineTable();
// Installs the table unless another engine is installed.
void TaInstallEngine();
