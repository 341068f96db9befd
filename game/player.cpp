#include "game/player.h"

#include "game/stage_script.h"
#include "game/tables.h"

namespace {

// The step is a double constant; the sum is rounded when stored.
float stepped(float value, double step) {
    return static_cast<float>(static_cast<double>(value) + step);
}

}  // namespace

void updatePlayerAndStage(World& world, const Controls& controls) {
    world.stageFrame += 1;
    if (world.stageFrame >= kStageFrameCycle) world.stageFrame = 0;

    Actor& ship = world.actors[world.playerSlot];
    // A destroyed ship freezes its controls and the stage for the rest of the run.
    if (ship.hp <= 0) return;

    if (controls.inputUp != 0) ship.y = stepped(ship.y, kShipStep);
    if (controls.inputDown != 0) ship.y = stepped(ship.y, -kShipStep);
    if (controls.inputLeft != 0) ship.x = stepped(ship.x, -kShipStep);
    if (controls.inputRight != 0) ship.x = stepped(ship.x, kShipStep);

    if (controls.inputFire != 0 && world.stageFrame % 5 == 1) {
        // The volley leaves from the moved position, before the box puts the ship back.
        const float x = ship.x;
        const float y = ship.y;
        const float h = ship.heading;
        spawnBullet(world, x - kShotSideOffset, y, h, kShipShot, ship.target, ship.team);
        spawnBullet(world, x + kShotSideOffset, y, h, kShipShot, ship.target, ship.team);
        spawnBullet(world, x, y, h - kShotSlant, kShipShot, ship.target, ship.team);
        spawnBullet(world, x, y, h + kShotSlant, kShipShot, ship.target, ship.team);
    }

    if (ship.x > kShipBoxX) ship.x = kShipBoxX;
    if (ship.x < -kShipBoxX) ship.x = -kShipBoxX;
    if (ship.y > kShipBoxY) ship.y = kShipBoxY;
    if (ship.y < -kShipBoxY) ship.y = -kShipBoxY;

    stageStep(world);
}
