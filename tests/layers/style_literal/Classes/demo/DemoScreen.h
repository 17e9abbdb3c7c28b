#pragma once

namespace demo {

const gfx::Color kPlantedColour{0.2, 0.3, 0.4};

}  // namespace demo
