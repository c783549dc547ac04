// A screen of the game: entered, ticked once per frame while current, left.
#pragma once

class RMRoomBase {
 public:
  virtual void Enter() {}
  virtual void Tick() {}
  virtual void Leave() {}

 protected:
  // Rooms are static objects that live for the whole run.
  ~RMRoomBase() = default;
};
