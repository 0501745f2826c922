#include "game/puppet/AnimationNames.h"

namespace game {

const char* const kBodyAnimationNames[kBodyAnimationCount] = {
    "cheat",          "idle",           "idle_plain",     "run",
    "walk",           "runjump",        "landing",        "fall",
    "reload",         "shoot_prep",     "shoot",          "shoot_secondary",
    "shot_loop",      "switch_out",     "switch_in",      "gunover",
    "gunback",        "putaway",        "bringback",      "grenade_windup",
    "grenade_throw",  "sniper_zoomin",  "sniper_zoomout", "melee_punch",
    "hit_react",      "death_falling",  "death_ground",   "death_revive_ground",
    "death_revive_standup", "biomod_cloak", "biomod_estorm", "biomod_shield",
    "biomod_slow",    "biomod_vision",  "laddermove",     "offscreen"};

// The two grip suffixes, then the three the suffix choice picks from.
const char* const kGripSuffixNames[kGripSuffixCount] = {"::twohanded", "::onehanded", "::onehanded", "::onehanded",
                                                        "::twohanded"};

const char* const kWeaponModelAnimationNames[kWeaponModelAnimationCount] = {
    "idle", "idle2", "fire", "reload", "switch_in", "special1", "special2"};

const char* const kPuppetBodyStateNames[kPuppetBodyStateCount] = {"idle",    "crouch", "run",   "crouch_walk",
                                                                  "jumping", "death",  "ladder"};

const char* const kPuppetVariantNames[kPuppetVariantCount] = {
    "run_backwards",     "run_left",         "run_right",    "turninplace_right",
    "turninplace_left",  "crouch_backwards", "crouch_left",  "crouch_right"};

const char* const kPuppetPoseNames[kPuppetPoseCount] = {
    "weapon_ready_waist_up", "weapon_shoot_waist_up", "weapon_reload_waist_up", "grenade_windup",
    "grenade_throw",         "melee_punch",           "sheath_weapon",          "aug_activate"};

namespace {

template <int32_t N>
void Intern(vrk::Symbol (&out)[N], const char* const (&names)[N]) {
  for (int32_t i = 0; i < N; ++i) out[i] = vrk::Symbol(names[i], false);
}

}  // namespace

AnimationSymbols::AnimationSymbols() : weaponReady(kWeaponReadyPose, false) {
  Intern(body, kBodyAnimationNames);
  Intern(grips, kGripSuffixNames);
  Intern(weaponModel, kWeaponModelAnimationNames);
  Intern(puppetStates, kPuppetBodyStateNames);
  Intern(puppetVariants, kPuppetVariantNames);
  Intern(poses, kPuppetPoseNames);
}

}  // namespace game
