// What a character's contact with the player needs of the player's side: the command
// interval of the player's command component and the chances the player's conversation
// component adds. The player's components implement it (besides bw::Component).
#pragma once

namespace bw {
class GameObject;
}
class NpcBehaviour;

class PlayerTalkPartner {
 public:
  virtual ~PlayerTalkPartner() = default;
  // The player's command interval (seconds; no contact conversation while above 0).
  virtual float commandInterval() const = 0;
  virtual void SetCommandInterval(float seconds) = 0;
  // Adds the praise, abuse and encourage chances of `nb` towards the player.
  virtual void AddTalkChances(NpcBehaviour& nb) = 0;
};

// The first component of the player's object that implements PlayerTalkPartner, or null.
PlayerTalkPartner* FindPlayerTalkPartner(const bw::GameObject* player);
