#version 120
// The Earth's surface, fragment stage. The program puts u_simpleShadows (true
// or false: no night image, the night side is the darkened day) and its
// variant's defines (FLAT, ATMOSPHERE, SUNREFLECTION) after the version line.
const vec3 FULL = vec3(1.0, 1.0, 1.0);
const vec3 pixelNightCloud = vec3(0.02, 0.02, 0.02);
const float shininess = 15.0;
uniform float fESun;
#ifndef FLAT
uniform vec3 v3CameraPos;
uniform vec3 v3LightPos;
#ifdef SUNREFLECTION
varying vec3 v3NormalDirection;
#endif
#endif
varying vec2 v_texCoord;
#ifndef ATMOSPHERE
varying float v_sun_alt;
#endif
uniform sampler2D u_TextureDay;
uniform sampler2D u_TextureNight;
uniform sampler2D u_TextureClouds;
#ifdef SUNREFLECTION
uniform sampler2D u_TextureMask;
#endif
uniform float u_cloudFactor;
uniform float u_nightDarken;
#ifdef ATMOSPHERE
varying vec3 v3Color;
varying vec3 v3SecondaryColor;
#endif

float mean(vec3 c)
{
    return (c.r + c.g + c.b) / 3.0;
}

void main()
{
    vec2 coord = v_texCoord;
    float cloudAlpha = u_cloudFactor * texture2D(u_TextureClouds, coord).r;
    vec3 pixelDay = texture2D(u_TextureDay, coord).rgb;
    vec3 pixelNight;
    if (u_simpleShadows)
        pixelNight = pixelDay;
    else
        pixelNight = texture2D(u_TextureNight, coord).rgb;
#ifdef SUNREFLECTION
    if (texture2D(u_TextureMask, coord).r > 0.5) {
        float balance = fESun / 25.0;
        vec3 normalDirection = normalize(v3NormalDirection);
        vec3 lightDirection = normalize(v3LightPos);
        vec3 eyeNormal = normalize(v3CameraPos);
        float nDotVPReflection = dot(reflect(-lightDirection, normalDirection), eyeNormal);
        float specular = pow(max(0.0, nDotVPReflection), shininess) * balance;
        pixelDay = pixelDay + vec3(specular, specular, specular);
    }
#endif
    pixelNight = mix(pixelNight, pixelNightCloud, cloudAlpha);
    float nightBlend;
    if (!u_simpleShadows) {
        // Lights are white to orange; what is bright but blue is moonlit
        // snow, ice or sea, and is darkened as the ground is.
        if (mean(pixelNight) < 0.2 || pixelNight.b > pixelNight.r + 0.1) {
            pixelNight = pixelNight * u_nightDarken;
            nightBlend = 0.5;
        } else {
            nightBlend = 0.3;
        }
    } else {
        pixelNight = pixelNight * u_nightDarken;
        nightBlend = 1.0;
    }
    vec3 rgb;
#ifndef ATMOSPHERE
    float darknessFactor = smoothstep(-12.0, 15.0, v_sun_alt);
    pixelDay = mix(pixelDay, FULL, cloudAlpha);
    rgb = pixelDay * darknessFactor + pixelNight * (1.0 - smoothstep(0.0, nightBlend, darknessFactor));
#else
    if (u_simpleShadows) {
        pixelDay = mix(pixelDay, FULL, cloudAlpha);
        rgb = mix(pixelNight, pixelDay, smoothstep(0.0, 0.99, v3SecondaryColor.r)) + v3Color;
    } else {
        rgb = mix(pixelDay, FULL, cloudAlpha) * v3SecondaryColor + v3Color
            + pixelNight * (1.0 - smoothstep(0.0, nightBlend, mean(v3SecondaryColor)));
    }
#endif
    gl_FragColor = vec4(rgb, 1.0);
}
