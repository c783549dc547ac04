// The sky's wiring: the face's sky is the real one, its bodies are entities of the world's
// registry (class 17), and the flight's sky step makes the sun and the moon and sets the sky
// clock from the world's date and time of day.
#pragma once

class CelestialList;

// Where the flight's sky is seen from until the maps carry their own origin: the Western Front,
// about Ypres.
constexpr float kFlightOriginLatitude = 50.85f;
constexpr float kFlightOriginLongitude = 2.88f;

void WireSky();
// The list WireSky puts behind the sky.
CelestialList& RegistryCelestials();
