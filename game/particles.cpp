#include "game/particles.h"

void updateParticles(World& world) {
    for (Particle& particle : world.particles) {
        if (particle.life <= 0) continue;
        particle.x += particle.vx;
        particle.y += particle.vy;
        particle.angle += particle.spin;
        // Fading stops at transparent instead of wrapping round; a rise stops at opaque.
        int32_t alpha = static_cast<int32_t>(particle.alpha) + particle.alphaStep;
        if (alpha < 0) alpha = 0;
        if (alpha > 255) alpha = 255;
        particle.alpha = static_cast<uint8_t>(alpha);
        particle.size += particle.sizeStep;
        particle.life -= 1;
    }
}
